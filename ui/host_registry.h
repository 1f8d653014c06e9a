#pragma once

#include "ui/registry.h"

#include <QStringList>

// The registry as this platform offers it: the system information tool's path is the first of
// `programs` found on PATH; every other key is absent.
class HostRegistry final : public Registry
{
public:
    static const QStringList kSystemInfoPrograms;

    explicit HostRegistry(QStringList programs = kSystemInfoPrograms);

    std::optional<Handle> openKey(Handle root, const QString &name) override;
    std::optional<Value> queryValue(Handle key, const QString &name) override;
    void closeKey(Handle) override {}

private:
    static constexpr Handle kSysInfoKey = 1;

    QStringList m_programs;
};
