// The file-space delete controller: a tree of the node's file spaces on the
// server, the modal dialog over it, and one question and one delete verb
// per selected file space.
#pragma once
#include "gui/controllers/basectl.h"
#include "session/session.h"

class DcgServerFileSystemTree;
class DZqvApplication;
class DHubView;

enum : cgInformCode_t { INF_FILESPACE_DELETE_NOW = 3601 };

class DcgFilespaceDeleteController : public DcgBaseController {
public:
    DcgFilespaceDeleteController(DcgBaseController* supervisor, DZqvApplication* owner, DHubView* parent,
                                 Sess_o* session)
        : DcgBaseController(supervisor), owner(owner), parent(parent), session(session) {}
    ~DcgFilespaceDeleteController() override;
    // 3600 runs the function, 3601 (Delete) deletes the selection; always 0.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    void cgDoFilespaceDelete();
    void cgPerformDelete();
    DcgServerFileSystemTree* cgGetTree() const { return tree; }

private:
    DZqvApplication*         owner;
    DHubView*                parent;
    Sess_o*                  session;
    DcgServerFileSystemTree* tree = nullptr;
};
