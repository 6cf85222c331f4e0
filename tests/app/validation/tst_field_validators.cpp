/*
 * Checks the input rules of the form fields and the handling of friend codes against tables of
 * input and expected text. The field rows carry a rule's name as a string, which run() turns into
 * a function call, so one test slot serves every rule listed there. An empty expected string
 * stands for "no error" or "no id", since optional results are flattened before they are compared.
 * The friend code rows put one text through three functions, which may judge it differently.
 */
#include "validation/field_validators.h"
#include "validation/friend_code.h"

#include <QTest>

using namespace tavro;

namespace {

using Rule = FieldValidators::Result (*)(const QString &);

// An empty expected text means "valid".
void addRows(const char *rule, std::initializer_list<std::pair<QString, QString>> rows)
{
    // Rows are named by rule and position, such as "otp/0", so a failure points to its place in
    // the list; inserting a row shifts the later names.
    int i = 0;
    for (const auto &[input, expected] : rows)
        QTest::addRow("%s/%d", rule, i++) << QString::fromLatin1(rule) << input << expected;
}

// The name must be a key of the table: an unknown one yields a null function pointer, which must
// not be called. Add a rule here before giving it rows.
FieldValidators::Result run(const QString &rule, const QString &text)
{
    static const QHash<QString, Rule> rules{
        {"loginId", &FieldValidators::loginId},     {"otp", &FieldValidators::otp},
        {"phone", &FieldValidators::phone},         {"email", &FieldValidators::email},
        {"publicId", &FieldValidators::publicId},   {"friendQuery", &FieldValidators::friendQuery},
        {"newPassword", &FieldValidators::newPassword},
    };
    return rules.value(rule)(text);
}

} // namespace

class TstFieldValidators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString otpFormat = "请输入 6 位数字验证码";
        const QString phoneFormat = "手机号需为 8 至 15 位数字，可带 + 国家码";
        const QString emailFormat = "邮箱格式不正确，例如 name@example.com";
        const QString idChars = "用户 ID 只能包含字母、数字和下划线";
        const QString friendChars = "Tavro ID 只能包含字母、数字和下划线";
        // Blank input includes tabs and the ideographic space U+3000. Anything else passes, as
        // "1-!" shows: this rule does not look at the characters.
        addRows("loginId", {{"", "请输入用户 ID"}, {u" \t\u3000"_qs, "请输入用户 ID"}, {" alice", ""}, {"1-!", ""}});
        // Outer blanks are dropped, then exactly six ASCII digits are required; full-width digits
        // fail although Unicode counts them as digits.
        addRows("otp", {{"", "请输入验证码"}, {"  123456 ", ""}, {"12345", otpFormat}, {"1234567", otpFormat},
                        {u"１２３４５６"_qs, otpFormat}, {"12a456", otpFormat}});
        // Blanks, including U+00A0 and U+2003, and hyphens are removed before counting, so "138
        // 0013 8000" has 11 digits. 8 to 15 pass, 7 and 16 fail. One plus is accepted, at the
        // front. " - -- " shrinks to nothing and counts as empty.
        addRows("phone", {{"138 0013 8000", ""}, {"+86-138-0013-8000", ""}, {"12345678", ""},
                          {"1234567", phoneFormat}, {"1234567890123456", phoneFormat},
                          {"86+13800138000", phoneFormat}, {"++8613800138000", phoneFormat},
                          {" - -- ", "请输入手机号"}, {"", "请输入手机号"},
                          {u"138\u00a00013\u20038000"_qs, ""}, {u"１３８００１３８０００"_qs, phoneFormat}});
        // An inner plain space has its own message, while a tab or U+3000 gets the general format
        // error. The domain needs a dot with text on both sides.
        addRows("email", {{"a@b.co", ""}, {"  a@b.co ", ""}, {"", "请输入邮箱"}, {"a b@c.de", "邮箱不能包含空格"},
                          {"a\tb@c.de", emailFormat}, {u"a\u3000b@c.de"_qs, emailFormat}, {"a@.de", emailFormat},
                          {"a@bde", emailFormat}, {"a@b@c.de", emailFormat}, {"a@b.", emailFormat}});
        // Both length limits are inclusive, 4 and 32, after trimming. Letters means ASCII letters,
        // so "aé12" fails on its characters and not on its length.
        addRows("publicId", {{"abc", "用户 ID 至少 4 个字符"}, {QString(33, u'a'), "用户 ID 最多 32 个字符"},
                             {QString(32, u'a'), ""}, {"1abc", "用户 ID 需以字母开头"}, {"_abc", "用户 ID 需以字母开头"},
                             {"ab-cd", idChars}, {"  alice_1  ", ""}, {"", "请输入用户 ID"}, {u"aé12"_qs, idChars}});
        // The prefix is dropped in any case and with either colon; without a colon it stays, and
        // its blank is then refused. "8" passes despite the minimum of 4, which "7" does not.
        // Unlike publicId, a leading digit, dots and hyphens are accepted.
        addRows("friendQuery", {{"8", ""}, {"7", "Tavro ID 至少 4 个字符"}, {"", "请输入对方的 Tavro ID"},
                                {u"Tavro ： bob.x-1"_qs, ""}, {"TAVRO:alice", ""}, {"tavro alice", friendChars},
                                {"bob smith", friendChars}, {"1.b-_", ""}, {QString(33, u'b'), "Tavro ID 最多 32 个字符"},
                                {"tavro:", "请输入对方的 Tavro ID"}});
        // Passwords are not trimmed: eight blanks pass. Both limits are inclusive, 8 and 128. The
        // last row is 8 code points but 9 UTF-16 units.
        addRows("newPassword", {{"", "请输入密码"}, {"1234567", "密码至少 8 位"}, {"12345678", ""},
                                {QString(128, u'x'), ""}, {QString(129, u'x'), "密码最多 128 位"},
                                {"        ", ""}, {u"密码密码密码密😀"_qs, ""}});
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(run(rule, input).value_or(QString()), expected);
    }

    // Empty input suits this check because the two rules answer it with different messages, so a
    // swapped switch would show.
    void contactFollowsTheSwitch()
    {
        QCOMPARE(FieldValidators::contact("", true), FieldValidators::email(""));
        QCOMPARE(FieldValidators::contact("", false), FieldValidators::phone(""));
    }

    void normalizeFriendQuery_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full-width colon") << u" tavro： bob "_qs << "bob";
        // The prefix is removed once and not repeatedly, so a second one stays in the query.
        QTest::newRow("only the first prefix") << "Tavro:tavro:bob" << "tavro:bob";
        QTest::newRow("no colon keeps the word") << "tavro bob" << "tavro bob";
    }
    void normalizeFriendQuery()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(FieldValidators::normalizeFriendQuery(input), expected);
    }

    // One row per code: what each of the four functions says about it.
    void friendCode_data()
    {
        // The drawable column covers the prefix and the ban on secrets, not the id:
        // "tavro:add:abc" is drawable and still yields no id. It also takes the text untrimmed, so
        // the row with outer blanks is not drawable although its id is read. The prefix is
        // case-sensitive here, unlike in the friend query.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("drawable");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reason");
        const QString invalid = "二维码无效。", unknown = "无法识别该二维码。", secret = "二维码包含敏感信息，已拒绝。";
        // A valid code has no reject reason of its own: the fall-back text.
        QTest::newRow("id 8") << "tavro:add:8" << true << "8" << unknown;
        QTest::newRow("plain id") << "tavro:add:bob.x-1" << true << "bob.x-1" << unknown;
        QTest::newRow("blanks trimmed") << "  tavro:add: alice \n" << false << "alice" << unknown;
        QTest::newRow("three chars") << "tavro:add:abc" << true << "" << invalid;
        QTest::newRow("33 chars") << "tavro:add:" + QString(33, u'a') << true << "" << invalid;
        QTest::newRow("blank inside id") << "tavro:add:al ice" << true << "" << invalid;
        QTest::newRow("bare prefix") << "tavro:add:" << true << "" << invalid;
        QTest::newRow("capital prefix") << "TAVRO:ADD:alice" << false << "" << unknown;
        // Nine characters that would otherwise make a valid id; the word "secret" is found in any
        // mix of case and blocks all three uses.
        QTest::newRow("secret in id") << "tavro:add:mySeCrEt1" << false << "" << secret;
        // The check for secrets comes before the one for the prefix, otherwise this text would be
        // reported as unknown.
        QTest::newRow("bearer anywhere") << "Bearer abc" << false << "" << secret;
        QTest::newRow("web address") << "https://example.com/u/alice" << false << "" << unknown;
        QTest::newRow("empty") << "   " << false << "" << "请扫描或粘贴添加好友二维码。";
    }
    void friendCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, drawable);
        QFETCH(QString, id);
        QFETCH(QString, reason);
        QCOMPARE(isPublicFriendQrPayload(code), drawable);
        QCOMPARE(publicIdFromFriendQr(code).value_or(QString()), id);
        QCOMPARE(friendQrRejectReason(code), reason);
    }
};

// Runs without an application object, which these plain text functions do not need.
QTEST_APPLESS_MAIN(TstFieldValidators)
#include "tst_field_validators.moc"
