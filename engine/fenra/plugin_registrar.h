#pragma once

#include "messenger.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace fenra {

// Base of the objects a plug-in hands to its registrar to keep alive as long as the engine.
class FENRA_EXPORT Plugin {
public:
    virtual ~Plugin();
};

// What a native plug-in receives at registration: the engine's messenger for its channels,
// and a place to keep its own objects. One registrar per plug-in name.
class FENRA_EXPORT PluginRegistrar {
public:
    PluginRegistrar(QString name, BinaryMessenger *messenger);
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    const QString &name() const { return _name; }
    BinaryMessenger *messenger() const { return _messenger; }

    // Keeps `plugin` until the registrar goes; plug-ins go in the reverse order of adding.
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    QString _name;
    BinaryMessenger *_messenger;
    std::vector<std::unique_ptr<Plugin>> _plugins;
};

// The engine's table of registrars by plug-in name. Asking twice for a name gives the same
// registrar; all of them live as long as the registry.
class FENRA_EXPORT PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger *messenger);
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    PluginRegistrar *registrarForPlugin(const QString &name);
    bool hasPlugin(const QString &name) const { return _registrars.contains(name); }
    // Names in the order they were first asked for.
    QStringList pluginNames() const { return _names; }

private:
    BinaryMessenger *_messenger;
    std::map<QString, std::unique_ptr<PluginRegistrar>> _registrars;
    QStringList _names;
};

} // namespace fenra
