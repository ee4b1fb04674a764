// A real korvelld with one kernel module on its host root and a client
// logged in on its command port: the start of the tests that drive the raw
// protocol. A test that needs more on the host root before the start puts it
// there in Prepare.
#pragma once
#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <memory>
#include "config/ZOR_ConfigObj.h"
#include "programs/KorvelldProcess.h"
#include "protocol/ZOR_KorvellInterface.h"

class ConnectedServerTest : public ::testing::Test {
protected:
    using Owned = std::unique_ptr<ZOR_ConfigObj>;

    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        std::ofstream(server.HostRoot() + "/proc/modules") << "alpha 16384 0 - Live 0x0\n";
        Prepare();
        if (HasFatalFailure()) return;
        Start();
    }
    virtual void Prepare() {}

    void Start() {
        ASSERT_TRUE(server.Start()) << server.NewLog();
        client = server.Connect();
        ASSERT_TRUE(client);
    }

    void Stop() {
        ASSERT_TRUE(client->StopServer());
        client.reset();
        ASSERT_EQ(server.WaitExit(), 0) << server.NewLog();
    }

    // The stored file, as a stopped or running server left it.
    bool LoadFile(ZOR_ConfigObj* file) const {
        uint32_t err = 0;
        return file->Load(server.UserConfigFile().c_str(), ZOR_GetDck(), &err) == 1;
    }

    // The user configuration file, edited as a stopped server left it.
    void EditConfigFile(const std::function<void(ZOR_ConfigObj*)>& edit) {
        ZOR_ConfigObj file("SyncConf");
        ASSERT_TRUE(LoadFile(&file));
        edit(&file);
        ASSERT_TRUE(file.Save(server.UserConfigFile().c_str(), ZOR_GetDck()));
    }

    Owned UserConfig() {
        ZOR_ConfigObj* obj = nullptr;
        EXPECT_TRUE(client->GetUserConfig(&obj));
        return Owned(obj);
    }

    Owned PeriodicJob(const char* name) {
        ZOR_ConfigObj* obj = nullptr;
        EXPECT_TRUE(client->GetPeriodicJobObj(name, &obj)) << server.NewLog();
        return Owned(obj);
    }

    // One task of a new manual job: its end status (1: completed).
    uint32_t RunTask(const char* monitor, uint32_t mode) {
        uint32_t job = 0, task = 0;
        if (!client->CreateJob(1, "Manual System Test", "Run", &job) || !client->StartTask(monitor, mode, job, &task))
            return ZOR_INVALID_ID;
        return KorvelldProcess::WaitTask(client.get(), task);
    }

    KorvelldProcess server;
    std::unique_ptr<ZOR_KorvellInterface> client;
};
