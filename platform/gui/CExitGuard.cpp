#include "CExitGuard.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<CExitGuard*>& Guards()
{
    static std::vector<CExitGuard*> guards;
    return guards;
}

}  // namespace

CExitGuard::CExitGuard(Step step) : m_fnStep(std::move(step))
{
    Guards().push_back(this);
}

CExitGuard::~CExitGuard()
{
    std::vector<CExitGuard*>& guards = Guards();
    guards.erase(std::remove(guards.begin(), guards.end(), this), guards.end());
}

bool CExitGuard::AllowExit()
{
    // A step runs event loops (its question, the wait for a worker), in which guards may come
    // and go: a copy is walked, and a guard gone meanwhile is passed over.
    const std::vector<CExitGuard*> guards = Guards();
    for (auto it = guards.rbegin(); it != guards.rend(); ++it) {
        const std::vector<CExitGuard*>& alive = Guards();
        if (std::find(alive.begin(), alive.end(), *it) == alive.end())
            continue;
        if ((*it)->m_fnStep && !(*it)->m_fnStep())
            return false;
    }
    return true;
}
