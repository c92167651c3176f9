#include "api/script_groups.h"
#include "launcher/mail.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAreArray;

class MailFunctions : public ScriptFixture {
protected:
    MailFunctions() : ScriptFixture(GetScriptFunctionGroups()) {}
};

TEST_F(MailFunctions, CheckTheirArgumentsAndGiveThePlatformsAnswers) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"MailInit(1, 'a')", {"1", "a"}},
        {"MailBeginSession()", {"false"}},
        {"MailEndSession()", {"false"}},
        {"MailSendAllEmails()", {"0"}},
        // A mailbox name is no kind of e-mail; kinds ignore case.
        {"MailCreateEmail('INBOX') == nil", {"true"}},
        {"MailCreateEmail('Public_Email')", {"-1"}},
        {"MailCreateEmail('console_app')", {"-1"}},
        {"MailSetEmailSubject(MailCreateEmail('console_email'), 'x')", {"false"}},
        {"MailSetEmailText(-1, 'x')", {"false"}},
        {"MailAddEmailRecipient(-1, 1)", {"false"}},
        {"MailAddEmailFileAttachment(-1, 'save.txt')", {"false"}},
        {"select('#', MailCanBeSent(-1))", {"0"}},
        {"select('#', MailCheckMailboxEmail('inbox'))", {"0"}},
        {"MailGetNumMailboxEmails('Outbox')", {"0"}},
        {"MailGetNumMailboxEmails('drafts')", {"0"}},
        {"MailGetNumMailboxEmails('inbox', 'public_email', false)", {"0"}},
        {"MailGetMailboxEmailIDs('drafts') == nil", {"true"}},
        {"#MailGetMailboxEmailIDs('inbox')", {"0"}},
        {"#MailGetMailboxEmailIDs('outbox', 'nonsense', true)", {"0"}},
        {"MailGetMailboxEmailSubject('inbox', 1)", {""}},
        {"MailGetMailboxEmailText('drafts', 1)", {""}},
        {"MailGetMailboxEmailNumAttachments('inbox', 1)", {"0"}},
        {"MailSaveMailboxEmailAttachmentAs('inbox', 1, 0, 'a.txt')", {"false"}},
        {"MailDeleteMailboxEmail('outbox', 1)", {"false"}},
        {"MailGetContactName(1)", {""}},
        {"MailGetContactAddressType(1) == nil", {"true"}},
        {"MailGetContactProps(1) == nil", {"true"}},
        {"#MailGetAllContactIDs()", {"0"}},
    };
    for (const auto& [command, results] : cases)
        EXPECT_THAT(Run(command), ElementsAreArray(results)) << command;
}

TEST(Mail, TheServiceOfThisPlatformMakesNothing) {
    KSGMail& mail = KSGMail::GetInstance();
    EXPECT_EQ(&mail, &KSGMail::GetInstance());
    for (const MailAddressType type :
         {MailAddressType::ePublic, MailAddressType::eConsole, MailAddressType::eConsoleApp})
        EXPECT_EQ(mail.CreateEmail(type), UID::InvalidID);
    EXPECT_EQ(mail.FindAuthoredEmail(UID::InvalidID), nullptr);
    EXPECT_EQ(mail.FindContact(1), nullptr);
    std::set<int> ids{4};
    mail.GetAllContactIDs(ids);
    EXPECT_TRUE(ids.empty());
    for (const Mailbox mailbox : {Mailbox::eInbox, Mailbox::eOutbox}) {
        EXPECT_TRUE(mail.GetMailboxEmailIDs(mailbox, std::nullopt, true).empty());
        EXPECT_TRUE(mail.GetMailboxEmailIDs(mailbox, MailAddressType::ePublic, false).empty());
        EXPECT_EQ(mail.GetMailboxEmail(mailbox, 1), nullptr);
    }
    mail.Shutdown();
    mail.Shutdown();
}

}  // namespace
}  // namespace kestrune
