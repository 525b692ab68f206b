// MotifFileWithSelectionButton: a caption, a button that opens the modal
// file selection, and the chosen file name below them.
#pragma once
#include "gui/motif/button.h"
#include "gui/motif/label.h"
#include "gui/motif/lineform.h"

class MotifFileWithSelectionButton : public MotifLineForm {
public:
    static constexpr int NAME_SIZE = 500;   // at most 499 characters kept
    static constexpr int TEXTS = 8;         // title, then the dialog's seven labels

    MotifApplication* application;
    MotifPushButton*  selectionButton;
    MotifLabel*       caption;
    MotifLabel*       fileNameLabel;
    char              mode;                 // passed to the dialog
    char              fileName[NAME_SIZE];
    char*             texts[TEXTS];         // whole copies

    // Texts from message numbers; an empty name shows a single blank.
    MotifFileWithSelectionButton(MotifComponent* parent, const char* name, MotifApplication* app,
                                 const char* fileName, char mode, int captionMessage, int buttonMessage, int t1,
                                 int t2, int t3, int t4, int t5, int t6, int t7, int t8);
    // Texts given; an empty name shows an empty label.
    MotifFileWithSelectionButton(MotifComponent* parent, const char* name, MotifApplication* app,
                                 const char* fileName, char mode, const char* caption, const char* buttonText,
                                 const char* title, const char* t1, const char* t2, const char* t3,
                                 const char* t4, const char* t5, const char* t6, const char* t7);
    ~MotifFileWithSelectionButton() override;

    void setFilename(const char* name);   // null is ignored
    // At most size - 1 characters; a null buffer or size below 1 copies
    // nothing and gives the kept name.
    const char* getFilename(char* buffer, int size);
    void getFilename(char* buffer);       // the buffer must hold NAME_SIZE

    static void push_button_cb(Widget w, void* data, void* call);
    void PushButtonCB();

private:
    void build(const char* captionText, const char* buttonText, const char* name, bool blankWhenEmpty);
    void keep(const char* name);
    void show(bool blankWhenEmpty);
};
