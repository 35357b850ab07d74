// One QApplication for a test program whose tests use Qt: made before the first test and
// kept until after the last, unless the program has one already. QtTestMain.cpp registers
// it in every such program (the QT flag of kurvalin_test), so a test file needs none of
// its own.
//
// The application takes the program's name, as a real program's does: Qt shows it where
// a window has no title of its own, and the tests see what a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cerrno>
#include <memory>
#include <string>

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance() == nullptr) {
            m_argv[0] = m_name.data();
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        }
    }
    void TearDown() override { m_app.reset(); }

private:
    std::string m_name = program_invocation_name;  // argv[0], kept by the C library
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> m_app;
};
