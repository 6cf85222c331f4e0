/*
 * Hands out one registrar per plug-in name and keeps the plug-ins given to each. The registry
 * creates registrars on demand and records the order of their names, so that teardown can run
 * backwards at both levels: registrars by name, then the plug-ins inside each.
 */
#include "plugin_registrar.h"

namespace fenra {

Plugin::~Plugin() = default;

PluginRegistrar::PluginRegistrar(QString name, BinaryMessenger *messenger)
    : _name(std::move(name)), _messenger(messenger)
{
}

PluginRegistrar::~PluginRegistrar()
{
    // Popping one by one fixes the order: the plug-in added last is destroyed first.
    while (!_plugins.empty())
        _plugins.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    if (plugin)
        _plugins.push_back(std::move(plugin));
}

PluginRegistry::PluginRegistry(BinaryMessenger *messenger) : _messenger(messenger) {}

PluginRegistry::~PluginRegistry()
{
    // Later registrations may rest on earlier ones: release them newest first.
    for (auto it = _names.crbegin(); it != _names.crend(); ++it)
        _registrars.erase(*it);
}

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &name)
{
    // Looking up an unknown name creates an empty slot, which marks the first request. Later
    // requests for that name get the same registrar, and the name is recorded only once.
    std::unique_ptr<PluginRegistrar> &slot = _registrars[name];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(name, _messenger);
        _names.append(name);
    }
    return slot.get();
}

} // namespace fenra
