#pragma once

#include "social/social_controller.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavro {

// The detail pane of the open conversation. Without group details: the title, the call status
// and the two call buttons (which bring back a call already held rather than end it). With
// them: the group's header, the member count, the members with their roles, and for the
// owner and administrators the member actions and the invite code.
//
// Member actions are keyed by public id and checked again when they run: an action the
// member no longer offers does nothing. A confirmation or an invite code belongs to the
// conversation it was asked in: when the open conversation changes, the open dialogs close
// (dialogsDismissed) and a late confirm or code does nothing. Failed actions go to the
// controller's error text.
class ConversationDetailView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY paneChanged)
    Q_PROPERTY(QString title READ title NOTIFY paneChanged)
    Q_PROPERTY(QString groupTitle READ groupTitle NOTIFY paneChanged)
    Q_PROPERTY(QString groupNotice READ groupNotice NOTIFY paneChanged)
    Q_PROPERTY(QString memberCountText READ memberCountText NOTIFY paneChanged)
    Q_PROPERTY(bool canManage READ canManage NOTIFY paneChanged)
    // [{"publicId", "name", "letter", "subtitle", "manageable"}], in the server's order.
    Q_PROPERTY(QVariantList members READ members NOTIFY membersChanged)
    Q_PROPERTY(QString callStatusText READ callStatusText NOTIFY callChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool inviting READ inviting NOTIFY invitingChanged)

public:
    enum class Role { Owner, Admin, Member };
    Q_ENUM(Role)
    enum class MemberAction { Mute, Kick, Transfer };
    Q_ENUM(MemberAction)

    // One member as the pane shows it.
    struct Member {
        QString publicId;
        QString name;
        QString letter;
        Role role = Role::Member;
        bool muted = false;
        QString subtitle() const;
    };

    static Role roleOf(const QJsonValue &role);
    static QString roleLabel(Role role);
    // The avatar's letter: the first code point of the trimmed name, upper-cased; "T" for none.
    static QString letterOf(const QString &name);
    // The object entries of the group's "members" in order; anything else is skipped.
    static QList<Member> membersOf(const QJsonObject &group);
    // The entries of a member's menu for a manager of the given role.
    static QList<MemberAction> menuFor(Role myRole);
    static QString inviteText(const QString &code);

    explicit ConversationDetailView(QObject *parent = nullptr);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);

    bool hasGroup() const { return _group.has_value(); }
    QString title() const;
    QString groupTitle() const;
    QString groupNotice() const;
    QString memberCountText() const;
    // The signed-in user's role in the group; none when not listed.
    std::optional<Role> myRole() const;
    bool canManage() const;
    const QVariantList &members() const { return _memberRows; }
    QString callStatusText() const;
    QString errorText() const { return _social ? _social->errorText() : QString(); }
    bool inviting() const { return _inviting; }

    // The menu of a member: [{"action": MemberAction, "text", "key"}]; empty when the user may
    // not act on that member.
    Q_INVOKABLE QVariantList actionsFor(const QString &publicId) const;
    // Runs a chosen entry: a mute at once; removing and handing over ask first
    // (confirmationRequested). An entry the member no longer offers does nothing.
    Q_INVOKABLE void choose(const QString &publicId, tavro::ConversationDetailView::MemberAction action);
    // The keyed confirm button of the confirmation last asked for.
    Q_INVOKABLE void confirm(const QString &publicId, tavro::ConversationDetailView::MemberAction action);
    // Asks the server for an invite code; the dialog's text comes with inviteShown.
    Q_INVOKABLE void invite();
    // Starts a call, or brings back the one already held.
    Q_INVOKABLE void call(bool video);

    // The awaitable forms, for tests.
    QCoro::Task<void> runNow(QString publicId, MemberAction action);
    QCoro::Task<void> inviteNow();

Q_SIGNALS:
    void socialChanged();
    void paneChanged();
    void membersChanged();
    void callChanged();
    void errorTextChanged();
    void invitingChanged();
    void confirmationRequested(const QString &publicId, tavro::ConversationDetailView::MemberAction action,
                               const QString &title, const QString &text, const QString &confirmLabel,
                               const QString &confirmKey);
    void inviteShown(const QString &text);
    // The open conversation changed: its confirmation and invite dialogs close.
    void dialogsDismissed();

private:
    void onThread();
    bool offers(const QString &publicId, MemberAction action) const;

    QPointer<SocialController> _social;
    std::optional<QJsonObject> _group;
    QList<Member> _members;
    QVariantList _memberRows;
    quint64 _epoch = 0;
    bool _inviting = false;
    // The confirmation on screen: what it confirms, in which conversation.
    struct Pending {
        QString publicId;
        MemberAction action;
        quint64 epoch;
    };
    std::optional<Pending> _pending;
};

} // namespace tavro
