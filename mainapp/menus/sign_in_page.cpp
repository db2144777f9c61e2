/*
 * Lays the rider's own address and profile choice over the values the program sent, and turns the
 * rider's steps into requests. A new address drops the chosen profile and asks for the profiles
 * that belong to it; the answer comes back later through the session's values. Signing in then
 * uses what the getters report at that moment.
 */
#include "mainapp/menus/sign_in_page.h"

#include "mainapp/menus/page_ids.h"

namespace mv2::menus {

// The flag, not the text, decides: an address the rider has emptied stays empty and does not fall
// back to the program's.
std::string SignInPage::emailAddress() const { return emailTyped_ ? email_ : session_.values().text("emailAddress"); }

// The program sends a mark in place of a stored password and takes the mark back as "the stored one".
std::string SignInPage::password() const { return passwordTyped_ ? password_ : session_.values().text("password"); }

int SignInPage::currentProfile() const {
    return profile_ >= 0 ? profile_ : session_.values().integer("currentGameSpyProfileIndex");
}

void SignInPage::setEmailAddress(const std::string& address) {
    email_ = address;
    emailTyped_ = true;
    // The old choice was an index into the previous address's profiles, so the program's index
    // applies again.
    profile_ = -1;
    if (!address.empty()) session_.send(MenuRequest::Action("refreshGameSpyProfiles").param("emailAddress", address));
}

bool SignInPage::signIn() {
    const auto list = profiles();
    const int index = currentProfile();
    const std::string address = emailAddress(), secret = password();
    // The index may come from the program while the list is still missing. With no profiles, index
    // 0 fails against size 0 and nothing is sent.
    if (address.empty() || secret.empty() || index < 0 || index >= static_cast<int>(list.size())) return false;
    session_.send(MenuRequest::Action("signIn")
                      .param("emailAddress", address)
                      .param("password", secret)
                      .param("gameSpyProfileLabel", list[index].label));
    passwordTyped_ = false;
    password_.clear();
    return true;
}

void SignInPage::signOut() { session_.send(MenuRequest::Action("signOut")); }

void SignInPage::close() { session_.goTo(kMainMenuPage); }

}  // namespace mv2::menus
