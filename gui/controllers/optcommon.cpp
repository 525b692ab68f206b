// The preferences' option object: reading the options files into the
// record, telling which items the user may change, and writing a step.
#include "gui/controllers/optcommon.h"
#include "gui/controllers/optmasks.h"
#include "runtime/memheap.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"

#include <cstring>

optionCommonClass::optionCommonClass(zqBool_t systemFlag) : systemFlag(systemFlag)
{
    std::memset(&keptRecord, 0, sizeof keptRecord);
    options = new_optionObject(ctGUIBackup, nullptr);
    if (!options) return;
    options->optSetClientTypeAny(options);
    userEditor = new optionUserFileClass(options);
    if (systemFlag) systemEditor = new optionSystemFileClass(options);
}

optionCommonClass::~optionCommonClass()
{
    delete userEditor;
    delete systemEditor;
    if (options) options->delete_optionObject(options);
}

namespace {

// The file may be changed: it opens for update, and its folder takes the
// new file that a write puts in its place.
bool writable(optionFileClass* editor)
{
    bool ok = editor->openFile("r+") && editor->replaceable();
    editor->freeResources();
    return ok;
}

}   // namespace

clientOptions* optionCommonClass::getClientOptions(optError* error)
{
    if (!options || !userEditor || !error) return nullptr;
    userEditor->freeResources();
    if (systemEditor) systemEditor->freeResources();
    if (options->optEnvVarInit(options) != 0) return nullptr;
    char name[OPT_LONGPATH_LEN] = "";
    if (!systemFlag) {
        if (options->optProcessOptions(options, OPT_FILE_COMBINED, name, SRC_EDITOR, error) != 0) return nullptr;
    } else {
        if (options->optProcessOptions(options, OPT_FILE_USER, name, SRC_EDITOR, error) != 0) return nullptr;
        error->optErrorReset(error);
        name[0] = '\0';
        if (options->optProcessOptions(options, OPT_FILE_SYSTEM, name, SRC_EDITOR, error) != 0) return nullptr;
    }
    return options->optGetOptionP(options);
}

optCommonGuiData* optionCommonClass::getCommonGuiData(optError* error)
{
    if (!error || !userEditor || (systemFlag && !systemEditor)) return nullptr;
    clientOptions* read = getClientOptions(error);
    if (!read) return nullptr;
    auto* record = static_cast<optCommonGuiData*>(ZQ_MALLOC(sizeof(optCommonGuiData)));
    if (!record) return nullptr;
    if (!deriveGuiData(read, &keptRecord)) {
        zqvFree(record, __FILE_NAME__, __LINE__);
        return nullptr;
    }
    std::memcpy(record, &keptRecord, sizeof *record);

    // The items of a file the user may not write are shown, not changed.
    unsigned keep = 0xFF;
    if (systemFlag) {
        if (!writable(systemEditor)) keep &= ~unsigned(OPTM_SYSTEM);
    }
    if (!writable(userEditor)) keep &= systemFlag ? ~unsigned(OPTM_USER) : ~unsigned(OPTM_USER | OPTM_SYSTEM);
    for (const optMaskRow& row : optMaskRows(record)) *row.mask = (unsigned char)(*row.mask & keep);
    return record;
}

int optionCommonClass::setOptionString(const optCommonGuiData* record, unsigned char mask, const char* line)
{
    if (!line || !userEditor || !record || (systemFlag && !systemEditor)) return 0;
    if (!systemFlag) return (mask & (OPTM_USER | OPTM_SYSTEM)) ? userEditor->setOptionString(line) : 1;
    if (mask & OPTM_USER) return userEditor->setOptionString(line);
    if (mask & OPTM_SYSTEM) return systemEditor->setOptionString(record->serverName, line);
    return 1;
}

namespace {

// Loads a file for update, else for reading only; true when it may be written.
bool loadForUpdate(optionFileClass* editor)
{
    if (editor->getFile("r+")) return editor->replaceable();
    editor->getFile("r");
    return false;
}

bool sameLines(const TextStoreClass& a, const TextStoreClass& b)
{
    if (a.getNumberOfLines() != b.getNumberOfLines()) return false;
    for (int i = 0; i < a.getNumberOfLines(); i++)
        if (std::strcmp(a.getLine(i), b.getLine(i)) != 0) return false;
    return true;
}

}   // namespace

int optionCommonClass::setCommonGuiData(const optCommonGuiData* record)
{
    if (!userEditor || !record || (systemFlag && !systemEditor)) return 0;
    bool userWritable = loadForUpdate(userEditor);
    bool systemWritable = systemEditor && loadForUpdate(systemEditor);
    TextStoreClass userBefore = userEditor->lines();
    TextStoreClass systemBefore;
    if (systemEditor) systemBefore = systemEditor->lines();

    // The kept record follows only a step whose lines all reached the disk.
    optCommonGuiData pending = keptRecord;
    if (!stageChanges(record, &pending)) return 0;
    // A changed line for a file that cannot be written is not written.
    if (!userWritable && !sameLines(userBefore, userEditor->lines())) return 0;
    if (systemEditor && !systemWritable && !sameLines(systemBefore, systemEditor->lines())) return 0;

    // Both new files are written before either is put in place.
    std::string userTmp, systemTmp;
    bool ready = (!userWritable || userEditor->prepareFile(&userTmp)) &&
                 (!systemWritable || systemEditor->prepareFile(&systemTmp));
    if (!ready) {
        TextStoreClass::dropSave(userTmp);
        TextStoreClass::dropSave(systemTmp);
        return 0;
    }
    bool userDone = !userWritable || userEditor->commitFile(userTmp);
    if (!userDone) TextStoreClass::dropSave(systemTmp);
    bool done = userDone && (!systemWritable || systemEditor->commitFile(systemTmp));
    if (done) keptRecord = pending;
    return done ? 1 : 0;
}
