#pragma once

#include "social/social_controller.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavro {


// The messages hub's pane arithmetic: which panes stand at the window's width, how wide the
// list and the detail pane are, and which open conversation the thread pane was last built
// for. The window width, not the hub's own, decides.
class MessagesHubLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal listWidth READ listWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal detailWidth READ detailWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool detailOpen READ detailOpen NOTIFY layoutChanged)
    Q_PROPERTY(bool panes READ panes NOTIFY layoutChanged)
    Q_PROPERTY(bool listHeader READ listHeader NOTIFY layoutChanged)
    Q_PROPERTY(qreal listPaneWidth READ listPaneWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool detailToggle READ detailToggle NOTIFY layoutChanged)
    Q_PROPERTY(bool showDetail READ showDetail NOTIFY layoutChanged)
    Q_PROPERTY(QString openConversationId READ shownConversationId WRITE setOpenConversationId NOTIFY threadChanged)
    Q_PROPERTY(int threadKey READ threadKey NOTIFY threadChanged)

public:
    static constexpr qreal kPanesFrom = 760;
    static constexpr qreal kListHeaderFrom = 900;
    static constexpr qreal kListWidthFrom = 1000;
    static constexpr qreal kDetailFrom = 1180;
    static constexpr qreal kNarrowListWidth = 260;
    static constexpr qreal kListMin = 240, kListMax = 340, kListInitial = 292;
    static constexpr qreal kDetailMin = 220, kDetailMax = 300, kDetailInitial = 280;
    static constexpr qreal kKeyStep = 16;

    using QObject::QObject;

    qreal windowWidth() const { return _windowWidth; }
    void setWindowWidth(qreal width);
    qreal listWidth() const { return _listWidth; }
    qreal detailWidth() const { return _detailWidth; }
    bool detailOpen() const { return _detailOpen; }

    bool panes() const { return _windowWidth >= kPanesFrom; }
    bool listHeader() const { return _windowWidth >= kListHeaderFrom; }
    qreal listPaneWidth() const { return _windowWidth >= kListWidthFrom ? _listWidth : kNarrowListWidth; }
    // The thread offers 查看资料 only where the detail pane can stand.
    bool detailToggle() const { return _windowWidth >= kDetailFrom; }
    bool showDetail() const { return _detailOpen && detailToggle(); }

    // Below 1000 px the stored width still changes and shows once the window is that wide.
    Q_INVOKABLE void resizeList(qreal dx);
    // Dragging to the left widens the detail pane.
    Q_INVOKABLE void resizeDetail(qreal dx);
    Q_INVOKABLE void toggleDetail();

    const QString &shownConversationId() const { return _shownConversationId; }
    // A different open conversation gets a new thread view (a new key); the same id again
    // keeps the view and its state.
    void setOpenConversationId(const QString &conversationId);
    int threadKey() const { return _threadKey; }

Q_SIGNALS:
    void layoutChanged();
    void threadChanged();

private:
    qreal _windowWidth = 0;
    qreal _listWidth = kListInitial;
    qreal _detailWidth = kDetailInitial;
    bool _detailOpen = false;
    QString _shownConversationId;
    int _threadKey = 0;
};

// The chat list's rows that pass the filter: the title, a space and the public id, lower-cased,
// contain the filter lower-cased. The filter is not trimmed.
class ChatListFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    const QString &filter() const { return _filter; }
    void setFilter(const QString &text);
    static bool matches(const QString &title, const QString &publicId, const QString &filter);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString _filter;
};

// The chat list page's decisions and actions: the body it shows, the filter, the time and
// badge labels, the draft mark, the conversation menu's entries and what a chosen entry sends.
// With an empty filter the page shows the session's own model, so a reload reaches the view as
// the model's keyed differences; the filtered rows are a proxy of it.
class ChatListView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The model the list shows (a QAbstractItemModel).
    Q_PROPERTY(QObject *rows READ rowsObject NOTIFY rowsChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(bool showAnnouncement READ showAnnouncement NOTIFY announcementChanged)
    // Raised after the open conversation changed (the thread that went away has saved its
    // draft by then) and after a reload: draft marks are read again.
    Q_PROPERTY(int draftRevision READ draftRevision NOTIFY draftRevisionChanged)
    Q_PROPERTY(QString announcementTitle READ announcementTitle NOTIFY announcementChanged)

public:
    enum class Body { Loading, Failed, Rows, NoMatch, Empty };
    Q_ENUM(Body)
    enum class MenuAction { Notice, Pin, Mute, Remark, Delete };
    Q_ENUM(MenuAction)

    explicit ChatListView(QObject *parent = nullptr);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    const QString &filter() const { return _filter.filter(); }
    void setFilter(const QString &text);
    QAbstractItemModel *rows() const;
    QObject *rowsObject() const { return rows(); }
    Body body() const { return _body; }
    bool showAnnouncement() const;
    QString announcementTitle() const;

    // "" for none; today "HH:mm"; within 7 whole days a weekday character; else "M/d".
    static QString conversationTime(const std::optional<QDateTime> &time, const QDateTime &now);
    static QString messageTime(const QDateTime &time);
    static QString badgeText(qint64 unread);
    Q_INVOKABLE QString timeLabel(const QDateTime &time) const;
    Q_INVOKABLE QString badge(qint64 unread) const { return badgeText(unread); }

    int draftRevision() const { return _draftRevision; }
    // The trimmed cached draft of a conversation that is not the open one; "" otherwise.
    Q_INVOKABLE QString draftFor(const QString &conversationId) const;

    // Each entry: {"action": MenuAction, "text", "enabled"}.
    Q_INVOKABLE QVariantList menuEntries(const QString &conversationId) const;
    // Runs the chosen entry; a refused or failed change ends in preferenceFailed(text).
    // `remark` is the trimmed text for Remark ("" drops the remark).
    Q_INVOKABLE void choose(const QString &conversationId, tavro::ChatListView::MenuAction action,
                            const QString &remark = {});
    Q_INVOKABLE void open(const QString &conversationId);
    Q_INVOKABLE void retry();
    // Closes the open conversation and its reply target, so a narrow hub shows the list.
    Q_INVOKABLE void closeConversation();

Q_SIGNALS:
    void socialChanged();
    void filterChanged();
    void rowsChanged();
    void bodyChanged();
    void announcementChanged();
    void draftRevisionChanged();
    void preferenceFailed(const QString &text);

private:
    void updateBody();
    void attachFilter();
    ChatLists *lists() const;

    QPointer<SocialController> _social;
    ChatListFilter _filter;
    Body _body = Body::Loading;
    int _draftRevision = 0;
    QString _seenOpenId;
};

} // namespace tavro
