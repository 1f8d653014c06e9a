#pragma once

#include "ui/registry.h"
#include "ui/system_info.h"

#include <QMap>
#include <QStringList>

// A registry held in memory that counts the keys left open.
class FakeRegistry final : public Registry
{
public:
    // key name (under HKEY_LOCAL_MACHINE) -> value name -> value
    QMap<QString, QMap<QString, Value>> keys;
    int openKeys = 0;

    std::optional<Handle> openKey(Handle root, const QString &name) override
    {
        if (root != kLocalMachine || !keys.contains(name))
            return std::nullopt;
        m_opened.append(name);
        ++openKeys;
        return Handle(m_opened.size());
    }

    std::optional<Value> queryValue(Handle key, const QString &name) override
    {
        const QMap<QString, Value> values = keys.value(m_opened.value(int(key) - 1));
        const auto value = values.find(name);
        if (value == values.end())
            return std::nullopt;
        return *value;
    }

    void closeKey(Handle) override { --openKeys; }

private:
    QStringList m_opened;
};

// Records what it was asked to start.
class FakeLauncher final : public ProgramLauncher
{
public:
    bool works = true;
    QStringList started; // program, then each argument, per start

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << program << arguments;
        return works;
    }
};
