// Fake function controllers: each records the informs it gets (op
// "func<n>", the code as message number) and answers from the script.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/funcseam.h"

#include <string>

namespace {

class FakeFunction : public DcgBaseController {
public:
    FakeFunction(cgFunction_t f, DcgBaseController* sup) : DcgBaseController(sup), name("func" + std::to_string(f))
    {
        fakeRecord((name + ".create").c_str(), 0, 0, "", 0);
    }
    ~FakeFunction() override { fakeRecord((name + ".delete").c_str(), 0, 0, "", 0); }
    int cgListenToInforms(cgInformCode_t code, void*) override
    {
        int answer = fakeRecord(name.c_str(), 0, code, "", 0);
        // A scripted close: the controller sends its closing code up from
        // inside its own handler and still reads its fields afterwards.
        if (answer >= 3000 && supervisor) {
            supervisor->cgListenToInforms(cgInformCode_t(answer), nullptr);
            fakeRecord((name + ".after").c_str(), 0, code, name, 0);
            return 0;
        }
        return answer;
    }
    std::string name;
};

}   // namespace

DcgBaseController* cgNewFunctionController(cgFunction_t function, DcgBaseController* supervisor,
                                           DZqvApplication*, DHubView*, Sess_o*)
{
    return new FakeFunction(function, supervisor);
}
