#include "app/MapProgramCommands.h"

#include "app/AppExecuterRegistry.h"

namespace {

constexpr const char* kMapProgram = "GIS";

// One worker: the commands reach the map program in the order given, from every window alike, behind the start
// of the program at start-up.
CSimpleThreadPool& MapProgramWorker()
{
    return ProcessPool("MAP_PROGRAM", 1);
}

// The calls that do not activate the program first (a deselect): in their order, but never behind a command
// that waits for the program's start.
CSimpleThreadPool& MapProgramCallWorker()
{
    return ProcessPool("MAP_PROGRAM_CALL", 1);
}

}  // namespace

CMapProgramCommands::CMapProgramCommands() = default;

CMapProgramCommands::~CMapProgramCommands()
{
    Stop();
}

bool CMapProgramCommands::Send(std::function<int()> command, std::function<void(int)> done)
{
    if (m_stopped->load() || !command) {
        return false;
    }
    auto work = [stopped = m_stopped, command = std::move(command)]() -> int {
        if (stopped->load()) {
            return 0;
        }
        if (AppExecuterPtr map = FindAppExecuter(kMapProgram)) {
            map->Activate(1, stopped.get());
        }
        return stopped->load() ? 0 : command();
    };
    if (!done) {
        return m_answers.Run([work = std::move(work)] { work(); }, &MapProgramWorker());
    }
    return m_answers.Run<int>(std::move(work), std::move(done), &MapProgramWorker());
}

bool CMapProgramCommands::Post(std::function<void()> call)
{
    if (m_stopped->load() || !call) {
        return false;
    }
    return m_answers.Run(
        [stopped = m_stopped, call = std::move(call)] {
            if (!stopped->load()) {
                call();
            }
        },
        &MapProgramCallWorker());
}

bool CMapProgramCommands::StartProgram(const std::shared_ptr<CTovarinAppExecuter>& executer)
{
    if (!executer) {
        return false;
    }
    // A share of the executer: the start holds what it uses, whatever goes meanwhile.
    return MapProgramWorker().AddJob([executer] { executer->Start(0); }) == 1;
}

void CMapProgramCommands::Stop()
{
    m_stopped->store(true);
    // A wait for the program's start ends at once; a command already on its way is waited for (it has its
    // own time limit), so nothing the window gave it is used after.
    m_answers.WaitForRunningWork();
}
