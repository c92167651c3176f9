#include "launcher/mail.h"

#include "meta/describe.h"
#include "meta/typed/pointers.h"
#include "props/property_set.h"

namespace kestrune {
namespace {

// This platform has no mail service: nothing is ever made, so the maps stay empty.
class KSGMailWin32 final : public KSGMail {
public:
    int SendAllEmails() override { return 0; }
    int CreateEmail(MailAddressType) override { return UID::InvalidID; }
    bool CheckMailboxEmail(Mailbox) override { return false; }
    std::unique_ptr<KSGMailboxEmail> GetMailboxEmail(Mailbox, int) override { return nullptr; }
    bool DeleteMailboxEmail(Mailbox, int) override { return false; }
    void Update() override {}
};

}  // namespace

KSGContact::KSGContact()
    : mpProperties(std::make_unique<PropertySet>()), mhProperties(mpProperties->GetHandle()) {}

KSGContact::~KSGContact() = default;
KSGAuthoredEmail::~KSGAuthoredEmail() = default;
KSGMailboxEmail::~KSGMailboxEmail() = default;
KSGMail::~KSGMail() = default;

KSGMail& KSGMail::GetInstance() {
    static KSGMailWin32 service;
    return service;
}

int KSGMail::GetNumMailboxEmails(Mailbox, std::optional<MailAddressType>, bool) {
    return 0;
}

std::vector<int> KSGMail::GetMailboxEmailIDs(Mailbox, std::optional<MailAddressType>, bool) {
    return {};
}

Ptr<KSGContact> KSGMail::FindContact(int id) const {
    const auto found = mContacts.find(id);
    return found == mContacts.end() ? nullptr : found->second.get();
}

Ptr<KSGAuthoredEmail> KSGMail::FindAuthoredEmail(int id) const {
    const auto found = mAuthoredEmails.find(id);
    return found == mAuthoredEmails.end() ? nullptr : found->second.get();
}

void KSGMail::GetAllContactIDs(std::set<int>& ids) const {
    ids.clear();
    for (const auto& entry : mContacts) ids.insert(entry.first);
}

void KSGMail::DeleteAuthoredEmail(int id) {
    mAuthoredEmails.erase(id);
}

void RegisterLauncherTypes() {
    RegisterTypes<Ptr<KSGContact>, Ptr<KSGAuthoredEmail>>();
}

}  // namespace kestrune
