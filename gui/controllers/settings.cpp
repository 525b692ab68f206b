// The settings store's look-up, typed access and save.
#include "gui/controllers/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps settings as text lines in a store that the constructor loads. Getters and setters find
// their line through locateLine; setters and deletion alter the lines in memory and raise the
// changed flag. Nothing reaches the disk until saveAllData runs, and a failed write leaves the
// flag up so that the next call tries again.
DcgBaseDataServer::DcgBaseDataServer(const char* name)
{
    if (!name) return;
    fileName = name;
    hasFile = true;
    store.loadFromFile(name);
    loaded = store.getNumberOfLines() > 0;
}

int DcgBaseDataServer::saveAllData()
{
    if (!changed || !hasFile) return 0;
    return saveAllData(fileName.c_str());
}

int DcgBaseDataServer::saveAllData(const char* name)
{
    if (!changed) return 0;
    if (store.saveToFile(name) != 0) return -1;
    changed = false;
    return 0;
}

// The first matching line wins. The value pointer points into the stored line, so use it before
// that line is altered.
int DcgBaseDataServer::locateLine(const char* key, const char** value) const
{
    if (!key || !*key) return -1;
    size_t n = std::strlen(key);
    for (int i = 0; i < store.getNumberOfLines(); i++) {
        const char* line = store.getLine(i);
        if (std::strncmp(line, key, n) != 0) continue;
        const char* p = line + n;
        if (*p != '=' && *p != ' ' && *p != '\0') continue;   // a longer key's line
        while (*p == ' ') p++;
        // Blanks are skipped only before the sign: "size = 5" yields " 5", while "size 5" yields
        // "5".
        if (*p == '=') p++;
        if (value) *value = p;
        return i;
    }
    return -1;
}

bool DcgBaseDataServer::getString(const char* key, char* value) const
{
    const char* v;
    if (!key || !value || locateLine(key, &v) < 0) return false;
    // A longer value is cut to 489 characters plus the terminator.
    std::snprintf(value, DS_VALUE_LEN, "%s", v);
    return true;
}

bool DcgBaseDataServer::getInt(const char* key, int* value) const
{
    const char* v;
    if (!value || locateLine(key, &v) < 0) return false;
    *value = std::atoi(v);
    return true;
}

bool DcgBaseDataServer::getInt(const char* key, int* value, int dflt) const
{
    if (!value) return false;
    if (getInt(key, value)) return true;
    *value = dflt;
    return false;
}

bool DcgBaseDataServer::getInt(const char* key, int* value, int dflt, int minimum, int maximum) const
{
    // A default is not clamped: with a range of 1 to 50, a stored 70 becomes 50 but a default of 0
    // stays 0.
    if (!getInt(key, value, dflt)) return false;
    if (*value < minimum) *value = minimum;
    if (*value > maximum) *value = maximum;
    return true;
}

bool DcgBaseDataServer::getDouble(const char* key, double* value) const
{
    const char* v;
    if (!value || locateLine(key, &v) < 0) return false;
    *value = std::strtod(v, nullptr);
    return true;
}

bool DcgBaseDataServer::setLine(const char* key, const std::string& line)
{
    int i = locateLine(key, nullptr);
    if (i >= 0) {
        // The whole line is compared, so "size = 5" is rewritten as "size=5" although the number
        // is the same.
        if (line == store.getLine(i)) return true;   // unchanged: nothing to write
        store.changeLine(i, line.c_str());
    } else {
        store.addLine(line.c_str());
    }
    changed = true;
    return true;
}

bool DcgBaseDataServer::setString(const char* key, const char* value)
{
    if (!key || !value || std::strlen(key) + std::strlen(value) >= DS_VALUE_LEN) return false;
    return setLine(key, std::string(key) + "=" + value);
}

bool DcgBaseDataServer::setInt(const char* key, int value)
{
    char line[DS_LINE_LEN];
    if (!key || std::snprintf(line, sizeof line, "%s=%d", key, value) >= int(sizeof line)) return false;
    return setLine(key, line);
}

bool DcgBaseDataServer::setDouble(const char* key, double value)
{
    char line[DS_LINE_LEN];
    // snprintf answers the length the full line needs, so 500 or more means it was cut. %g writes
    // six significant digits: 1234567 is stored as 1.23457e+06.
    if (!key || std::snprintf(line, sizeof line, "%s=%g", key, value) >= int(sizeof line)) return false;
    return setLine(key, line);
}

bool DcgBaseDataServer::cgDeleteItem(const char* key)
{
    if (!key) return false;
    int i = locateLine(key, nullptr);
    if (i >= 0) {
        store.deleteLine(i);
        changed = true;
    }
    return true;
}
