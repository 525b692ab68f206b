// The object information record for fixture nodes: kinds, sizes, paths,
// dates checked against strftime, management classes of the loopback
// server's policy set, file-space types and capacities, and "-" wherever
// a value does not apply.
#include "gui/controllers/appstate.h"
#include "gui/controllers/fstree.h"
#include "gui/controllers/objinfo.h"
#include "gui/controllers/soup.h"
#include "fileaccess/corrtab.h"
#include "filespace/corrstab.h"
#include "runtime/dates.h"
#include "runtime/int64.h"
#include "session/sesscontrol.h"
#include "tests/support/signontest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

// Builds small trees by hand and checks the texts DcgObjectInformation makes from a node, its link
// and its tree. Fixture supplies a machine, a volume, a directory and a file, and its info method
// makes the record for one of these links. The tests vary the tree's function, the attributes and
// the volume's corrEntry, which together decide which texts are filled and which stay a dash. The
// policy tests also sign on to a server and make the session reachable through the global gSoup.
// The two times lie an hour apart, so modification and access dates cannot be mixed up unnoticed.
const time_t kMtime = 1700000000, kAtime = 1700003600;

// Formats through the C library as an independent reference. Both sides use local time, so the
// comparison holds in whatever zone the test runs.
std::string localText(time_t t)
{
    char out[64];
    struct tm tm;
    localtime_r(&t, &tm);
    std::strftime(out, sizeof out, "%m/%d/%Y %H:%M:%S", &tm);
    return out;
}

// The binding goes into the flags: the policy test uses 1 for a bound object and 0 for an excluded
// one. The rest of the record is zeroed first, so fields not set here have a known value.
Attrib fileAttr(uint64_t size, uint8_t binding, uint32_t mcNum)
{
    Attrib a;
    std::memset(&a, 0, sizeof a);
    a.size = pkFrom64(size);
    a.flags = binding;
    a.mcNum = mcNum;
    attrSetTimes(&a, kMtime, kAtime, kMtime);
    return a;
}

// A tree of one machine, one file space /home, directory /u and file a.txt.
struct Fixture {
    DcgFileSystemTree t;
    cgLink_t machine, volume, dir, file;
    explicit Fixture(cliFuncState_t f, const Attrib* fa, const ServerAttrib* sa = nullptr) : t(f)
    {
        machine = t.cgInsChild(nullptr, t.cgCreateMachineNode("machine", SEL_NONE));
        volume = t.cgInsChild(machine, t.cgCreateVolNode("/home", SEL_NONE));
        Attrib da = fileAttr(0, 1, 1);
        dir = t.cgInsChild(volume, t.cgCreateDirNode("/u", &da, nullptr, 0, SEL_NONE));
        // A file hangs on its directory as a pet, while volumes and directories are inserted as
        // children.
        file = t.cgInsPet(dir, t.cgCreateFileNode("/a.txt", fa, sa, SEL_NONE));
    }
    DcgObjectInformation info(cgLink_t l) { return DcgObjectInformation(t.cgGetDataItem(l), l, &t); }
};

TEST(ObjectInformation, WithoutANodeEveryTextIsADash)
{
    DcgObjectInformation none(nullptr, nullptr, nullptr);
    EXPECT_EQ(none.clientFunction, OI_NO_FUNCTION);
    for (const char* f : std::initializer_list<const char*>{none.name, none.fullName, none.typeText, none.sizeText, none.mgmtClass, none.creationDate,
                          none.modificationDate, none.accessDate, none.serverDate})
        EXPECT_STREQ(f, "-");
}

TEST(ObjectInformation, KindsOfTheNodesAndTheGroupsCarryNoAttributes)
{
    Attrib a = fileAttr(2048, 1, 1);
    Fixture fx(FUNC_BACKUP, &a);
    DcgFileSystemTree& t = fx.t;
    // The group nodes go into the tree, which frees them.
    cgLink_t local = t.cgInsChild(fx.machine, t.cgCreateLocalNode("Local", SEL_NONE));
    cgLink_t removable = t.cgInsChild(fx.machine, t.cgCreateRemovableNode("Removable", SEL_NONE));
    cgLink_t network = t.cgInsChild(fx.machine, t.cgCreateNetworkNode("Network", SEL_NONE));
    struct { DcgBaseNode* node; const char* type; } cases[] = {
        {t.cgGetDataItem(local), "Local file systems"},
        {t.cgGetDataItem(removable), "Removable file systems"},
        {t.cgGetDataItem(network), "Network file systems"},
        {t.cgGetDataItem(fx.machine), "Node"},
        {t.cgGetDataItem(fx.dir), "Directory"},
        {t.cgGetDataItem(fx.file), "File"},
    };
    for (const auto& c : cases) {
        // The link is null here, so the type, the name and the function must come from the node
        // and the tree alone.
        DcgObjectInformation i(c.node, nullptr, &t);
        EXPECT_STREQ(i.typeText, c.type);
        EXPECT_STREQ(i.name, c.node->name);
        EXPECT_EQ(i.clientFunction, FUNC_BACKUP);
    }
    // With its link given as well, the machine still has no date or size to show.
    DcgObjectInformation group(t.cgGetDataItem(fx.machine), fx.machine, &t);
    EXPECT_STREQ(group.modificationDate, "-");
    EXPECT_STREQ(group.sizeText, "-");
}

TEST(ObjectInformation, AFileShowsItsSizePathAndDates)
{
    // Sizes are scaled by 1024, so 3 * 1024 * 1024 bytes come out as exactly "3.00 MB".
    Attrib a = fileAttr(3 * 1024 * 1024, 1, 1);
    Fixture fx(FUNC_BACKUP, &a);
    DcgObjectInformation i = fx.info(fx.file);
    EXPECT_STREQ(i.name, "/a.txt");
    // The full name of a file is the path of its directory, "/home" followed by "/u"; the file's
    // own name is not repeated in it.
    EXPECT_STREQ(i.fullName, "/home/u");
    EXPECT_STREQ(i.sizeText, "3.00 MB");
    EXPECT_EQ(std::string(i.modificationDate), localText(kMtime));
    EXPECT_EQ(std::string(i.accessDate), localText(kAtime));
    EXPECT_STREQ(i.serverDate, "-");   // a local tree has no server date
    EXPECT_STREQ(i.mgmtClass, "-");     // no session, no policy
    DcgObjectInformation d = fx.info(fx.dir);
    EXPECT_STREQ(d.sizeText, "-");      // a directory has no size
}

TEST(ObjectInformation, ALongPathIsCutToItsField)
{
    DcgFileSystemTree t(FUNC_BACKUP);
    cgLink_t m = t.cgInsChild(nullptr, t.cgCreateMachineNode("machine", SEL_NONE));
    // The slash and FST_FS_MAX - 1 letters make a file space name of exactly FST_FS_MAX
    // characters. Together with the 1001 characters of the directory it is longer than the field
    // for the full name.
    std::string fs = "/" + std::string(FST_FS_MAX - 1, 'f'), dir = "/" + std::string(1000, 'd');
    cgLink_t v = t.cgInsChild(m, t.cgCreateVolNode(fs.c_str(), SEL_NONE));
    Attrib a = fileAttr(1, 1, 1);
    cgLink_t d = t.cgInsChild(v, t.cgCreateDirNode(dir.c_str(), &a, nullptr, 0, SEL_NONE));
    DcgObjectInformation i(t.cgGetDataItem(d), d, &t);
    EXPECT_EQ(std::strlen(i.fullName), size_t(OI_FULLNAME_LEN - 1));
    // The beginning of the path is kept and the end is cut, with the last byte of the field left
    // for the terminating null.
    EXPECT_EQ(std::string(i.fullName), (fs + dir).substr(0, OI_FULLNAME_LEN - 1));
}

TEST(ObjectInformation, FileSpacesShowTheirTypeCapacityAndLastBackup)
{
    corrCEntry local;
    std::memset(&local, 0, sizeof local);
    // The entry points at this array and the volume node at the entry, so both have to live as
    // long as records are made from the tree.
    char localType[] = "ext4";
    local.typeName = localType;
    // 10 shifted left by 30 bits is 10 * 1024 * 1024 * 1024 bytes, shown as "10.00 GB".
    local.fsCapacity = pkFrom64(uint64_t(10) << 30);
    local.fsPercntUsed = 42;
    Fixture fx(FUNC_ARCHIVE, nullptr);
    // corrEntry takes a corrCEntry in this archive tree and a corrSEntry in the restore tree
    // below. The first yields capacity and usage, the second the date of the last backup.
    static_cast<DcgVolNode*>(fx.t.cgGetDataItem(fx.volume))->corrEntry = &local;
    DcgObjectInformation l = fx.info(fx.volume);
    EXPECT_STREQ(l.typeText, "File system ext4");
    EXPECT_STREQ(l.sizeText, "10.00 GB, 42% in use");
    EXPECT_STREQ(l.serverDate, "-");

    corrSEntry server;
    std::memset(&server, 0, sizeof server);
    char serverType[] = "EXT4";
    server.typeName = serverType;
    Fixture sx(FUNC_RESTORE, nullptr);
    static_cast<DcgVolNode*>(sx.t.cgGetDataItem(sx.volume))->corrEntry = &server;
    // The end date is still all zero at this point, which has to show as a dash and not as a date.
    DcgObjectInformation never = sx.info(sx.volume);
    EXPECT_STREQ(never.typeText, "File system EXT4");
    EXPECT_STREQ(never.serverDate, "-") << "never backed up completely";
    EXPECT_STREQ(never.sizeText, "-");
    struct tm tm;
    time_t when = kMtime;
    localtime_r(&when, &tm);
    dateConvert(&tm, &server.endDate);
    // The node still points at server, so setting endDate there is enough; a new record is made to
    // read the entry again.
    DcgObjectInformation done = sx.info(sx.volume);
    EXPECT_EQ(std::string(done.serverDate), localText(kMtime));
}

// Management classes come from the policy set of the loopback server.
class ObjectInformationPolicy : public Scenario {
protected:
    DcgAppState state;
    void SetUp() override
    {
        // The base class goes first, since the server is started and the session obtained on top
        // of it.
        Scenario::SetUp();
        start(scenarioConfig());
        Sess_o* s = alphaSession();
        ASSERT_EQ(CheckSession(s, 1), 0);   // signs on and fetches the policy set
        state.cgSetCurrentSession(s);
        // The global points at a member of this fixture, so it is valid only while the test object
        // exists.
        gSoup.appState = &state;
    }
    void TearDown() override
    {
        // Cleared before the base class takes its part down, so the global no longer leads to the
        // state or its session.
        gSoup.appState = nullptr;
        Scenario::TearDown();
    }
};

TEST_F(ObjectInformationPolicy, ClassesOfBoundExcludedAndServerObjects)
{
    // Both carry class number 2 and differ in the binding alone. For the bound one the number
    // leads to MC_ARCH; for the excluded one it is not used, and the tree's function decides
    // between a dash and the default class.
    Attrib bound = fileAttr(10, 1, 2), excluded = fileAttr(10, 0, 2);
    struct { cliFuncState_t f; const Attrib* a; const char* mc; } cases[] = {
        {FUNC_BACKUP, &bound, "MC_ARCH"},
        {FUNC_ARCHIVE, &bound, "MC_ARCH"},
        {FUNC_BACKUP, &excluded, "-"},          // excluded from backup: no class
        {FUNC_ARCHIVE, &excluded, "DEFAULT"},   // archive takes the policy set's default class
    };
    for (const auto& c : cases) {
        Fixture fx(c.f, c.a);
        EXPECT_STREQ(fx.info(fx.file).mgmtClass, c.mc) << c.f << " " << int(c.a->flags);
    }
    // A server tree shows the server's insert date.
    ServerAttrib sa;
    std::memset(&sa, 0, sizeof sa);
    struct tm tm;
    time_t when = kAtime;
    localtime_r(&when, &tm);
    dateConvert(&tm, &sa.insDate);
    Fixture rx(FUNC_RESTORE, &bound, &sa);
    EXPECT_EQ(std::string(rx.info(rx.file).serverDate), localText(kAtime));
    // The same server attributes in a backup tree give a dash, so the date depends on the function
    // of the tree and not on the attributes being there.
    Fixture bx(FUNC_BACKUP, &bound, &sa);
    EXPECT_STREQ(bx.info(bx.file).serverDate, "-");
}

}   // namespace
