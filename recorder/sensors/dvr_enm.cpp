// The event/motion messenger of the parking period.
#include "dvr_enm.h"

#include "hvbbsetup.h"

#include <list>
#include <mutex>
#include <string>

namespace {

constexpr size_t kPathBound = 4096;  // each path is kept to 4095 characters

// One lock covers both lists, the two counters in the status record and g_ready; every public call
// and helper takes it before touching any of them.
std::mutex g_mutex;
bool g_ready = false;
std::list<std::string> g_events;
std::list<std::string> g_motions;

// Points at the status record's count for the chosen list, or null when no record exists; the
// lists still change then, but no count does.
Le32* Counter(bool event)
{
    if (!g_pBbAppInst)
        return nullptr;
    return event ? &g_pBbAppInst->parkEventCount : &g_pBbAppInst->parkMotionCount;
}

// A null path adds no entry but still raises the count; a stored path is cut at 4095 characters.
void Add(std::list<std::string>& list, bool event, const char* path)
{
    std::lock_guard<std::mutex> hold(g_mutex);
    if (path)
        list.emplace_back(path, strnlen(path, kPathBound - 1));
    if (Le32* counter = Counter(event))
        *counter += 1;
}

// Removes only the first equal entry and lowers the count only then, so a duplicate needs one call
// per copy; the same cut lets an over-long path match its stored copy.
void Delete(std::list<std::string>& list, bool event, const char* path)
{
    if (!path)
        return;
    std::lock_guard<std::mutex> hold(g_mutex);
    std::string wanted(path, strnlen(path, kPathBound - 1));
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == wanted) {
            list.erase(it);
            if (Le32* counter = Counter(event))
                *counter -= 1;
            return;
        }
    }
}

}  // namespace

int EnmInit()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_ready = true;
    return 1;
}

void EnmExit()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_ready = false;
}

void EnmClear()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_events.clear();
    g_motions.clear();
    if (g_pBbAppInst) {
        g_pBbAppInst->parkEventCount = 0;
        g_pBbAppInst->parkMotionCount = 0;
    }
}

void EnmAddEvt(const char* path)
{
    Add(g_events, true, path);
}

void EnmAddMot(const char* path)
{
    Add(g_motions, false, path);
}

void EnmDelEvt(const char* path)
{
    Delete(g_events, true, path);
}

void EnmDelMot(const char* path)
{
    Delete(g_motions, false, path);
}
