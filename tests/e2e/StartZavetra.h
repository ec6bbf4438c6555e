// Starts Zavetra.exe for a test, with its main and log windows up.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LogWindow.h"

// A start that reports that the log window could not be made (code 21), or
// that shows no main and log window, fails the test.
inline void StartZavetra(CZavetra& zv) {
    const CZavetra::StartResult r = zv.Start();
    ASSERT_NE(CZavetra::kNoLogThread, r) << "the start reported that the log window could not be made";
    ASSERT_EQ(CZavetra::kStarted, r) << "Zavetra.exe did not show its main and log windows";
}

// A test with Zavetra.exe started and script clients of its own, which are
// ended (if still running) before the program is closed.
class ZavetraWithClients : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartZavetra(zv)); }
    void TearDown() override {
        for (auto& c : clients) c->Kill();
        if (zv.Running()) {
            EXPECT_EQ(0u, zv.Quit());
        }
    }
    CScriptClient& Client() {
        clients.push_back(std::make_unique<CScriptClient>());
        return *clients.back();
    }

    CZavetra zv;
    std::vector<std::unique_ptr<CScriptClient>> clients;
};
