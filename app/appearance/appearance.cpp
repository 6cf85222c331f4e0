/*
 * Keeps the settings in memory and converts them from and to JSON. Reading checks the types before
 * it builds an object, so a caller gets a whole instance or an exception. Later changes go through
 * set() or assign(), and both report them with the one signal changed(), which does not say which
 * field moved.
 */
#include "appearance.h"

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tavro {

namespace {

// A JSON string literal, escaped the way the JSON writer does it.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The shortest form that reads back to the same number, always with a fraction: 1.0, 1.25.
QByteArray jsonReal(double value)
{
    QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number prints without a point: 1 becomes "1" and then "1.0", while 1.25 stays as it
    // is.
    if (!text.contains('.') && !text.contains('e') && !text.contains("inf") && !text.contains("nan"))
        text += ".0";
    return text;
}

} // namespace

Appearance::Appearance(QObject *parent)
    : QObject(parent)
{
}

std::unique_ptr<Appearance> Appearance::fromJson(const QJsonObject &map)
{
    const QJsonValue theme = map.value(QLatin1String("theme"));
    const QJsonValue scale = map.value(QLatin1String("fontScale"));
    if (!theme.isUndefined() && !theme.isNull() && !theme.isString())
        throw StateError(QStringLiteral("appearance theme is not a string"));
    if (!scale.isUndefined() && !scale.isNull() && !scale.isDouble())
        throw StateError(QStringLiteral("appearance fontScale is not a number"));

    // The new object starts with the member defaults, so an absent or null theme stays "system"
    // and the scale 1.0.
    auto out = std::make_unique<Appearance>();
    if (theme.isString())
        out->_theme = theme.toString();
    // A number out of range is pulled to the nearest limit: 2.0 becomes 1.4 and 0.5 becomes 0.9.
    if (scale.isDouble())
        out->_fontScale = std::clamp(scale.toDouble(), kMinFontScale, kMaxFontScale);
    // Only a literal true turns the preview on and only a literal false turns the sound off; an
    // absent or wrongly typed value gives the default.
    out->_notifyPreview = map.value(QLatin1String("notifyPreview")) == QJsonValue(true);
    out->_notifySound = map.value(QLatin1String("notifySound")) != QJsonValue(false);
    return out;
}

QByteArray Appearance::toJson() const
{
    return "{\"theme\":" + jsonString(_theme) + ",\"fontScale\":" + jsonReal(_fontScale)
        + ",\"chatBg\":" + jsonString(_chatBg)
        + ",\"notifyPreview\":" + (_notifyPreview ? "true" : "false")
        + ",\"notifySound\":" + (_notifySound ? "true" : "false") + "}";
}

void Appearance::assign(const Appearance &other)
{
    _theme = other._theme;
    _fontScale = other._fontScale;
    _chatBg = other._chatBg;
    _notifyPreview = other._notifyPreview;
    _notifySound = other._notifySound;
    // Sent once, after the last field, so listeners do not see a mixture of old and new settings.
    Q_EMIT changed();
}

template <typename T>
void Appearance::set(T &field, const T &value)
{
    // An equal value sends no signal, so a binding that writes back what it read does not start
    // another round.
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void Appearance::setTheme(const QString &theme) { set(_theme, theme); }
void Appearance::setFontScale(double scale) { set(_fontScale, scale); }
void Appearance::setChatBg(const QString &chatBg) { set(_chatBg, chatBg); }
void Appearance::setNotifyPreview(bool on) { set(_notifyPreview, on); }
void Appearance::setNotifySound(bool on) { set(_notifySound, on); }

} // namespace tavro
