#pragma once

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/WorkspaceFilesFixture.h"
#include "FakeTerminalEmulator.h"

// A window model whose terminals run on `FakeTerminalEmulator`s.
class TerminalWindowTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        WorkspaceFilesTest::SetUp();
        FakeTerminalEmulator::install();
    }
    void TearDown() override
    {
        // The sessions go with the window, before their factory does.
        workspace.reset();
        FakeTerminalEmulator::uninstall();
        WorkspaceFilesTest::TearDown();
    }

    TerminalController &terminals() const { return workspace->terminals(); }
    static FakeTerminalEmulator &fake(const TerminalSession *session)
    {
        return FakeTerminalEmulator::of(session->emulator());
    }
};
