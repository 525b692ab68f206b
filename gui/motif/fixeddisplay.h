// MotifTimeDisplay and MotifFixedIntDisplay: fixed labels showing elapsed
// seconds as hours, minutes and seconds, and an integer in digit cells;
// both hold a value that does not fit to the largest one that does.
#pragma once
#include "gui/motif/fixedlabel.h"

// The text of a number of seconds: "%2d:%02d:%02d", 99:59:59 from 100 hours
// on, 0:00:00 below 0. Sets *kept to the seconds the text stands for.
void MotifTimeText(long long seconds, char* out, size_t size, int* kept);
// The text of value in digits cells: zero- or blank-padded, held to the
// largest (or smallest) number those cells can show.
void MotifFixedIntText(int value, int digits, char leadingZeros, char* out, size_t size);

class MotifTimeDisplay : public MotifFixedLabel {
public:
    int seconds;   // shown
    static constexpr int LIMIT = 359999;   // 99:59:59

    MotifTimeDisplay(MotifComponent* parent, const char* name, int seconds, char alignment);
    ~MotifTimeDisplay() override;
    void setTime(int seconds);                        // negative or unchanged: nothing
    void setTime(int hours, int minutes, int seconds);   // out of range or unchanged: nothing

private:
    void show(long long total);
};

class MotifFixedIntDisplay : public MotifFixedLabel {
public:
    char leadingZeros;
    int  value;    // shown
    int  digits;   // cells, at most MAX_DIGITS
    static constexpr int MAX_DIGITS = 20;

    MotifFixedIntDisplay(MotifComponent* parent, const char* name, int value, int digits, char leadingZeros,
                         char alignment);
    ~MotifFixedIntDisplay() override;
    void setInt(int value);   // unchanged: nothing
};
