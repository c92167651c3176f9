// The group "LuaMail": contacts, e-mails that the game writes and sends, and the inbox and outbox of the mail
// service. The functions convert and check their arguments for any service; this platform's answers every
// request with a fixed value.

#include <array>

#include "api/script_groups.h"
#include "api/user_storage_access.h"
#include "launcher/mail.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 2> kMailboxNames{"inbox", "outbox"};
constexpr std::array<std::string_view, 3> kTypeNames{"public_email", "console_email", "console_app"};

template <class Value, std::size_t N>
std::optional<Value> FindName(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (IsEqualNoCase(names[i], text)) return static_cast<Value>(i);
    }
    return std::nullopt;
}

std::optional<Mailbox> MailboxOf(ScriptCall& call, int index) {
    return FindName<Mailbox>(kMailboxNames, call.Text(index));
}

KSGMail& Mail() {
    return KSGMail::GetInstance();
}

// The mailbox's e-mail named by the arguments 1 and 2; null when either is unknown.
std::unique_ptr<KSGMailboxEmail> MailboxEmail(ScriptCall& call) {
    const std::optional<Mailbox> mailbox = MailboxOf(call, 1);
    const int id = call.Int(2);
    return mailbox ? Mail().GetMailboxEmail(*mailbox, id) : nullptr;
}

// The arguments of the mailbox counts: (mailbox, type = any, flag = true).
struct MailboxQuery {
    std::optional<Mailbox> mMailbox;
    std::optional<MailAddressType> mType;
    bool mbFlag = true;
};

MailboxQuery ReadQuery(ScriptCall& call) {
    MailboxQuery query{MailboxOf(call, 1)};
    const int count = call.GetArgumentCount();
    if (count == 3) query.mbFlag = call.Bool(3);
    if (count == 2 || count == 3) query.mType = FindName<MailAddressType>(kTypeNames, call.Text(2));
    return query;
}

void PushNumbers(ScriptCall& call, const auto& numbers) {
    call.BeginResults();
    lua_State* state = call.GetState();
    lua_newtable(state);
    int key = 1;
    for (const int number : numbers) {
        lua_pushnumber(state, number);
        lua_rawseti(state, -2, key++);
    }
}

// MailInit(): sets the mail service up; its arguments come back
int MailInit(ScriptCall& call) {
    Mail().Init();
    call.KeepArguments();
    return call.Return();
}

// MailBeginSession() -> whether a session with the mail service began
int MailBeginSession(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(Mail().BeginSession());
}

// MailEndSession() -> whether the session ended
int MailEndSession(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(Mail().EndSession());
}

// MailSendAllEmails() -> whether every authored e-mail went
int MailSendAllEmails(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(Mail().SendAllEmails());
}

// MailCreateEmail(kind) -> the new e-mail's id; nil for an unknown kind
int MailCreateEmail(ScriptCall& call) {
    const std::optional<MailAddressType> type = FindName<MailAddressType>(kTypeNames, call.Text(1));
    if (!type) return call.Return(Nil{});
    return call.Return(Mail().CreateEmail(*type));
}

template <void (KSGAuthoredEmail::*kSet)(const String&)>
int SetEmailText(ScriptCall& call) {
    const Ptr<KSGAuthoredEmail> email = Mail().FindAuthoredEmail(call.Int(1));
    const String text = call.Text(2);
    if (email) (email.Get()->*kSet)(text);
    return call.Return(email != nullptr);
}

// MailAddEmailRecipient(email, contact) -> whether the contact was added to the authored e-mail
int MailAddEmailRecipient(ScriptCall& call) {
    const Ptr<KSGAuthoredEmail> email = Mail().FindAuthoredEmail(call.Int(1));
    const Ptr<KSGContact> contact = Mail().FindContact(call.Int(2));
    return call.Return(email && contact && email->AddRecipient(contact));
}

// MailAddEmailFileAttachment(email, file name or resource) -> whether it was attached
int MailAddEmailFileAttachment(ScriptCall& call) {
    const UserStorageAccess access;
    const Ptr<KSGAuthoredEmail> email = Mail().FindAuthoredEmail(call.Int(1));
    const String name = call.IsString(2) ? call.Text(2) : String();
    const HandleBase resource = name.empty() ? LuaToHandleBase(call.GetState(), 2) : HandleBase();
    bool attached = false;
    if (email && !name.empty()) {
        attached = email->AddFileAttachment(name);
    } else if (email && resource.GetObject()) {
        attached = email->AddAttachment(resource);
    }
    return call.Return(attached);
}

// MailCanBeSent(email) -> boolean; nothing at all for an unknown e-mail
int MailCanBeSent(ScriptCall& call) {
    const Ptr<KSGAuthoredEmail> email = Mail().FindAuthoredEmail(call.Int(1));
    return email ? call.Return(email->CanBeSent()) : call.Return();
}

// MailCheckMailboxEmail(mailbox): asks the service for the mailbox's new e-mail
int MailCheckMailboxEmail(ScriptCall& call) {
    if (const std::optional<Mailbox> mailbox = MailboxOf(call, 1)) Mail().CheckMailboxEmail(*mailbox);
    return call.Return();
}

// MailGetNumMailboxEmails(mailbox, kind = any, flag = true) -> number
int MailGetNumMailboxEmails(ScriptCall& call) {
    const MailboxQuery query = ReadQuery(call);
    if (!query.mMailbox) return call.Return(0);
    return call.Return(Mail().GetNumMailboxEmails(*query.mMailbox, query.mType, query.mbFlag));
}

// MailGetMailboxEmailIDs(mailbox, kind = any, flag = true) -> a table of ids; nil for an unknown mailbox
int MailGetMailboxEmailIDs(ScriptCall& call) {
    const MailboxQuery query = ReadQuery(call);
    if (!query.mMailbox) return call.Return(Nil{});
    PushNumbers(call, Mail().GetMailboxEmailIDs(*query.mMailbox, query.mType, query.mbFlag));
    return call.GetResultCount();
}

template <String (KSGMailboxEmail::*kGet)() const>
int GetMailboxEmailText(ScriptCall& call) {
    const std::unique_ptr<KSGMailboxEmail> email = MailboxEmail(call);
    return call.Return(email ? (email.get()->*kGet)() : String());
}

// MailGetMailboxEmailNumAttachments(mailbox, email) -> how many files come with it
int MailGetMailboxEmailNumAttachments(ScriptCall& call) {
    const std::unique_ptr<KSGMailboxEmail> email = MailboxEmail(call);
    return call.Return(email ? email->GetNumAttachments() : 0);
}

// MailSaveMailboxEmailAttachmentAs(mailbox, email, index, name) -> whether that attachment was written to
// the user's file of that name
int MailSaveMailboxEmailAttachmentAs(ScriptCall& call) {
    const UserStorageAccess access;
    const std::unique_ptr<KSGMailboxEmail> email = MailboxEmail(call);
    const int index = call.Int(3);
    const String name = call.Text(4);
    return call.Return(email && email->SaveAttachmentAs(index, name));
}

// MailDeleteMailboxEmail(mailbox, email) -> whether it was deleted
int MailDeleteMailboxEmail(ScriptCall& call) {
    const UserStorageAccess access;
    const std::optional<Mailbox> mailbox = MailboxOf(call, 1);
    const int id = call.Int(2);
    return call.Return(mailbox && Mail().DeleteMailboxEmail(*mailbox, id));
}

// MailGetContactName(contact) -> the contact's name; "" without one
int MailGetContactName(ScriptCall& call) {
    const Ptr<KSGContact> contact = Mail().FindContact(call.Int(1));
    return call.Return(contact ? contact->GetName() : String());
}

// MailGetContactAddressType(contact) -> "public" or "console"; nil for another type or no contact
int MailGetContactAddressType(ScriptCall& call) {
    const Ptr<KSGContact> contact = Mail().FindContact(call.Int(1));
    if (contact && contact->GetAddressType() == MailAddressType::ePublic) return call.Return("public");
    if (contact && contact->GetAddressType() == MailAddressType::eConsole) return call.Return("console");
    return call.Return(Nil{});
}

// MailGetContactProps(contact) -> the contact's property set, or nil
int MailGetContactProps(ScriptCall& call) {
    const Ptr<KSGContact> contact = Mail().FindContact(call.Int(1));
    if (!contact) return call.Return(Nil{});
    call.BeginResults();
    ScriptManager::PushObject(call.GetState(), contact->GetProperties());
    return call.GetResultCount();
}

// MailGetAllContactIDs() -> the ids of all contacts, in order
int MailGetAllContactIDs(ScriptCall& call) {
    call.KeepArguments();
    std::set<int> ids;
    Mail().GetAllContactIDs(ids);
    PushNumbers(call, ids);
    return call.GetResultCount();
}

ScriptFunctionEntry gFunctions[] = {
    {"MailInit", Bind<MailInit>},
    {"MailBeginSession", Bind<MailBeginSession>},
    {"MailEndSession", Bind<MailEndSession>},
    {"MailSendAllEmails", Bind<MailSendAllEmails>},
    {"MailCreateEmail", Bind<MailCreateEmail>},
    // MailSetEmailSubject(email, text) -> whether there is an authored e-mail of that id
    {"MailSetEmailSubject", Bind<SetEmailText<&KSGAuthoredEmail::SetSubject>>},
    // MailSetEmailText(email, text) -> whether there is an authored e-mail of that id
    {"MailSetEmailText", Bind<SetEmailText<&KSGAuthoredEmail::SetText>>},
    {"MailAddEmailRecipient", Bind<MailAddEmailRecipient>},
    {"MailAddEmailFileAttachment", Bind<MailAddEmailFileAttachment>},
    {"MailCanBeSent", Bind<MailCanBeSent>},
    {"MailCheckMailboxEmail", Bind<MailCheckMailboxEmail>},
    {"MailGetNumMailboxEmails", Bind<MailGetNumMailboxEmails>},
    {"MailGetMailboxEmailIDs", Bind<MailGetMailboxEmailIDs>},
    // MailGetMailboxEmailSubject(mailbox, email) -> its subject; "" without one
    {"MailGetMailboxEmailSubject", Bind<GetMailboxEmailText<&KSGMailboxEmail::GetSubject>>},
    // MailGetMailboxEmailText(mailbox, email) -> its text; "" without one
    {"MailGetMailboxEmailText", Bind<GetMailboxEmailText<&KSGMailboxEmail::GetText>>},
    {"MailGetMailboxEmailNumAttachments", Bind<MailGetMailboxEmailNumAttachments>},
    {"MailSaveMailboxEmailAttachmentAs", Bind<MailSaveMailboxEmailAttachmentAs>},
    {"MailDeleteMailboxEmail", Bind<MailDeleteMailboxEmail>},
    {"MailGetContactName", Bind<MailGetContactName>},
    {"MailGetContactAddressType", Bind<MailGetContactAddressType>},
    {"MailGetContactProps", Bind<MailGetContactProps>},
    {"MailGetAllContactIDs", Bind<MailGetAllContactIDs>},
};

}  // namespace

ScriptFunctionGroup gLuaMail{"LuaMail", gFunctions};

}  // namespace kestrune
