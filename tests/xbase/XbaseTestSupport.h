#pragma once

// Helpers shared by the table engine's tests: running the independent readers and small fixtures.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

namespace xbasetest {

struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool started = false;
};

inline ProcessResult runProcess(const QString &program, const QStringList &args, const QByteArray &input = {},
                                int timeoutMs = 120000)
{
    ProcessResult result;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return result;
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Debian's interpreter: it sees the python3-* packages (another python3 on PATH may not).
inline QString debianPython()
{
    return QStringLiteral("/usr/bin/python3");
}

inline bool pythonHasModule(const QString &module)
{
    if (!QFileInfo::exists(debianPython()))
        return false;
    return runProcess(debianPython(), {QStringLiteral("-c"), QStringLiteral("import ") + module}).exitCode == 0;
}

// Runs a Python script with arguments; the script prints what the test compares.
inline ProcessResult runPython(const QString &script, const QStringList &args = {})
{
    return runProcess(debianPython(), QStringList{QStringLiteral("-c"), script} + args);
}

inline bool perlHasXBaseIndex()
{
    return runProcess(QStringLiteral("perl"), {QStringLiteral("-MXBase::Index"), QStringLiteral("-e1")}).exitCode == 0;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The helper's side: a line to the test, and waiting until the test closes the helper's input.
inline void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

inline void waitForParent()
{
    std::string line;
    std::getline(std::cin, line);
}

// The test executable run again as a second process ("--helper" and the arguments); it talks in lines, and
// closing its input tells it to let go.
class HelperProcess
{
public:
    explicit HelperProcess(const QStringList &args)
    {
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--helper")} + args);
    }
    ~HelperProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QByteArray nextLine(int timeoutMs = 20000)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(timeoutMs))
                return {};
        }
        return m_process.readLine().trimmed();
    }
    void release() { m_process.closeWriteChannel(); }
    bool finish()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitCode() == 0;
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace xbasetest
