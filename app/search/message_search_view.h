#pragma once

#include "social/social_controller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The message search page's state: the query, the hits of the last search in the server's
// order, the progress, error, empty and page-size lines, and opening a hit (page the message
// in, highlight it, close the page). Only the newest search writes its outcome: every search,
// and every change of the open conversation, raises the generation, and a reply of an older
// one is dropped. A search or an opening that ends after the page has gone changes nothing
// of it.
class MessageSearchView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool emptyShown READ emptyShown NOTIFY stateChanged)
    Q_PROPERTY(bool pageHintShown READ pageHintShown NOTIFY stateChanged)
    // [{"key", "id", "title", "subtitle"}], one per hit.
    Q_PROPERTY(QVariantList hits READ hits NOTIFY stateChanged)

public:
    // The server answers with at most this many hits, the newest first.
    static constexpr int kPageSize = 50;
    static inline const QString kBlankQuery = QStringLiteral("请输入搜索内容");
    static inline const QString kSearchFailed = QStringLiteral("搜索失败，请检查网络后重试。");

    // The row of a hit: its trimmed body, or a mark of its type when the body is blank.
    static QString hitTitle(const QJsonObject &hit);
    // The key of a hit's row: "search-hit-" and its id, or its index when it has none.
    static QString hitKey(const QJsonObject &hit, int index);

    explicit MessageSearchView(QObject *parent = nullptr);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    const QString &query() const { return _query; }
    void setQuery(const QString &query);
    bool searching() const { return _searching; }
    bool opening() const { return _opening; }
    const QString &errorText() const { return _error; }
    bool emptyShown() const { return !_searching && _searched && _error.isNull() && _results.isEmpty(); }
    bool pageHintShown() const { return _results.size() >= kPageSize; }
    const QVariantList &hits() const { return _hits; }
    const QList<QJsonObject> &results() const { return _results; }

    // Searches the open conversation for the trimmed query. A blank query asks for one and
    // sends nothing; while a search runs this does nothing.
    Q_INVOKABLE void runSearch();
    // Opens the hit at `index`: pages its message in, highlights it and closes the page. A hit
    // without an id does nothing, and so does a second tap while one opens.
    Q_INVOKABLE void openHit(int index);

    // The awaitable forms, for tests.
    QCoro::Task<void> searchNow();
    QCoro::Task<void> openNow(int index);

Q_SIGNALS:
    void socialChanged();
    void queryChanged();
    void stateChanged();
    // The page closes with the chosen hit's id when its message was found, else with none.
    void closed(const QString &messageId);

private:
    void onThread();
    void setResults(QList<QJsonObject> results);

    QPointer<SocialController> _social;
    QString _query;
    QList<QJsonObject> _results;
    QVariantList _hits;
    QString _error; // null: no error line
    bool _searching = false;
    bool _searched = false;
    bool _opening = false;
    quint64 _generation = 0;
    quint64 _epoch = 0; // the open thread the results belong to
};

} // namespace tavro
