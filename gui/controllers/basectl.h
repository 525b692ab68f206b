// The base of every controller of the graphical client: a supervisor and
// the one entry through which windows and controllers send inform codes.
#pragma once
#include <cstdint>

typedef uint16_t cgInformCode_t;

class DcgBaseController {
public:
    explicit DcgBaseController(DcgBaseController* supervisor = nullptr) : supervisor(supervisor) {}
    virtual ~DcgBaseController() {}
    // Handles the codes a controller knows; the base does nothing.
    virtual int cgListenToInforms(cgInformCode_t code, void* data);
    DcgBaseController* cgGetSupervisor() const { return supervisor; }

protected:
    DcgBaseController* supervisor;
};
