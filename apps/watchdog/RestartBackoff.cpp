#include "watchdog/RestartBackoff.h"

#include <algorithm>

CRestartBackoff::Decision CRestartBackoff::ProgramEnded(const std::string& program, int64_t nowMs)
{
    State& state = m_states[program];
    Decision decision;
    if (!state.waiting) {
        decision.firstSighting = true;
        state.waiting = true;
        state.waitingSinceMs = nowMs;
        const bool quick = state.started && nowMs - state.lastStartMs < m_settings.stableMs;
        state.quickEnds = quick ? state.quickEnds + 1 : 0;
        state.delayMs = 0;
        if (state.quickEnds > 0) {
            state.delayMs = m_settings.backoffMs;
            for (int i = 1; i < state.quickEnds && state.delayMs < m_settings.backoffMaxMs; ++i) {
                state.delayMs *= 2;
            }
            state.delayMs = std::min(state.delayMs, m_settings.backoffMaxMs);
        }
    }
    decision.delayMs = state.delayMs;
    decision.mayStart = nowMs - state.waitingSinceMs >= state.delayMs;
    return decision;
}

void CRestartBackoff::ProgramStarted(const std::string& program, int64_t nowMs)
{
    State& state = m_states[program];
    state.started = true;
    state.lastStartMs = nowMs;
    state.waiting = false;
}

void CRestartBackoff::KeepWaitingOnly(const std::set<std::string>& programs)
{
    for (auto& [program, state] : m_states) {
        if (!programs.contains(program)) {
            state.waiting = false;
        }
    }
}
