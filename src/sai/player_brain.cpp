// The brain's machine. Its planning work (task forces, front, orders, support)
// is not here yet: a player sets up to nothing, thinks once its delay has
// passed and then runs with nothing to run.
#include "sai/player.h"

namespace SAI
{

void CPlayer::BuildStateMachine()
{
    machine_ = std::make_unique<StateMachine>(kStateWaiting);
    auto thinking = std::make_unique<MachineState>(kStateThinking, 1);
    thinking->AddTransition(kInputThinkingDone, kStateRunning);
    auto running = std::make_unique<MachineState>(kStateRunning, 1);
    running->AddTransition(kInputShutDown, kStateStopped);
    auto stopped = std::make_unique<MachineState>(kStateStopped, 1);
    stopped->AddTransition(kInputStartThinking, kStateThinking);
    auto waiting = std::make_unique<MachineState>(kStateWaiting, 2);
    waiting->AddTransition(kInputStartThinking, kStateThinking);
    waiting->AddTransition(kInputSetUp, kStateSettingUp);
    auto settingUp = std::make_unique<MachineState>(kStateSettingUp, 2);
    settingUp->AddTransition(kInputSetUpDone, kStateWaiting);
    settingUp->AddTransition(kInputStartThinking, kStateThinking);
    machine_->AddState(std::move(thinking));
    machine_->AddState(std::move(running));
    machine_->AddState(std::move(stopped));
    machine_->AddState(std::move(waiting));
    machine_->AddState(std::move(settingUp));
    state_ = kStateWaiting;
    pendingInput_ = kInputSetUpDone;
    doneMarks_.clear();
    frontDirection_ = {};
    active_ = true;
}

void CPlayer::Update()
{
    if (!active_ || !machine_) return;
    state_ = machine_->ApplyInput(pendingInput_);
    RunState();
}

void CPlayer::RunState()
{
    switch (state_)
    {
        case kStateThinking:
            if (thinkStopwatch_.Elapsed() > kThinkDelayMs)
            {
                Think();
                pendingInput_ = kInputThinkingDone;
            }
            break;
        case kStateSettingUp:
            pendingInput_ = kInputSetUpDone;
            break;
        default:
            break;
    }
}

void CPlayer::Think()
{
    for (auto& [slot, mark] : doneMarks_) mark = 1;
}

void CPlayer::StartThinking()
{
    thinkStopwatch_.Start();
    pendingInput_ = kInputStartThinking;
}

bool CPlayer::GroupDone(int groupSlot)
{
    auto it = doneMarks_.find(groupSlot);
    if (it == doneMarks_.end()) return false;
    it->second = 1;
    return true;
}

int CPlayer::IsGroupDone(int groupSlot) const
{
    auto it = doneMarks_.find(groupSlot);
    return it == doneMarks_.end() ? -1 : it->second;
}

void CPlayer::Shutdown()
{
    if (!active_) return;
    pendingInput_ = kInputShutDown;
    machine_.reset();
    doneMarks_.clear();
    active_ = false;
}

}  // namespace SAI
