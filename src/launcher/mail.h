// The in-game mail service: contacts, e-mails that the game writes and sends, and the e-mails of an inbox and
// an outbox. The base classes are the interface of a platform's service; this platform has none, so its
// classes answer every request with a fixed value: no contact exists, no e-mail is made, every mailbox is
// empty.

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/ptr.h"
#include "core/uid.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class PropertySet;

// The kind of address of a contact or an e-mail.
enum class MailAddressType { ePublic = 0, eConsole = 1, eConsoleApp = 2 };
enum class Mailbox { eInbox = 0, eOutbox = 1 };

class KSGContact : public UID::Owner {
public:
    KSGContact();
    virtual ~KSGContact() = 0;

    [[nodiscard]] virtual String GetName() const = 0;
    [[nodiscard]] MailAddressType GetAddressType() const { return mAddressType; }
    [[nodiscard]] const Handle<PropertySet>& GetProperties() const { return mhProperties; }

protected:
    std::unique_ptr<PropertySet> mpProperties;
    Handle<PropertySet> mhProperties;
    MailAddressType mAddressType = MailAddressType::ePublic;
};

class KSGAuthoredEmail : public UID::Owner {
public:
    explicit KSGAuthoredEmail(MailAddressType type) : mAddressType(type) {}
    virtual ~KSGAuthoredEmail() = 0;

    virtual void SetSubject(const String& subject) = 0;
    virtual void SetText(const String& text) = 0;
    virtual bool AddRecipient(Ptr<KSGContact> contact) = 0;
    virtual bool AddAttachment(HandleBase resource) = 0;
    virtual bool AddFileAttachment(const String& fileName) = 0;
    [[nodiscard]] virtual bool CanBeSent() const { return true; }
    [[nodiscard]] virtual bool IsSent() const = 0;

protected:
    MailAddressType mAddressType;
};

class KSGMailboxEmail : public UID::Owner {
public:
    virtual ~KSGMailboxEmail() = 0;

    [[nodiscard]] virtual String GetSubject() const = 0;
    [[nodiscard]] virtual String GetText() const = 0;
    [[nodiscard]] virtual int GetNumAttachments() const = 0;
    virtual bool SaveAttachmentAs(int index, const String& fileName) = 0;
};

// One service for the process. It owns the contacts and the e-mails that its maps hold.
class KSGMail : public UID::Generator {
public:
    KSGMail() = default;
    KSGMail(const KSGMail&) = delete;
    KSGMail& operator=(const KSGMail&) = delete;
    virtual ~KSGMail() = 0;

    // Never null.
    [[nodiscard]] static KSGMail& GetInstance();

    virtual void Init() {}
    // May be called any number of times.
    virtual void Shutdown() {}
    virtual bool BeginSession() { return false; }
    virtual bool EndSession() { return false; }
    virtual int SendAllEmails() = 0;
    // The new e-mail's id, or UID::InvalidID.
    virtual int CreateEmail(MailAddressType type) = 0;
    virtual bool CheckMailboxEmail(Mailbox mailbox) = 0;
    // Without a type, e-mails of any type count.
    virtual int GetNumMailboxEmails(Mailbox mailbox, std::optional<MailAddressType> type, bool flag);
    virtual std::vector<int> GetMailboxEmailIDs(Mailbox mailbox, std::optional<MailAddressType> type,
                                                bool flag);
    // Null when the mailbox holds no such e-mail. The caller owns the copy.
    virtual std::unique_ptr<KSGMailboxEmail> GetMailboxEmail(Mailbox mailbox, int id) = 0;
    virtual bool DeleteMailboxEmail(Mailbox mailbox, int id) = 0;
    virtual void Update() = 0;

    // Null for an unknown id.
    [[nodiscard]] Ptr<KSGContact> FindContact(int id) const;
    [[nodiscard]] Ptr<KSGAuthoredEmail> FindAuthoredEmail(int id) const;
    void GetAllContactIDs(std::set<int>& ids) const;
    void DeleteAuthoredEmail(int id);
    void DeleteAllContacts() { mContacts.clear(); }
    void DeleteAllAuthoredEmails() { mAuthoredEmails.clear(); }

protected:
    std::map<int, std::unique_ptr<KSGContact>> mContacts;
    std::map<int, std::unique_ptr<KSGAuthoredEmail>> mAuthoredEmails;
};

KESTRUNE_TYPE_NAME(class, KSGContact);
KESTRUNE_TYPE_NAME(class, KSGAuthoredEmail);

// The launcher's types. After RegisterCoreTypes.
void RegisterLauncherTypes();

}  // namespace kestrune
