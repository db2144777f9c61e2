#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <vector>

namespace mv2::menus {

// The online sign-in: the e-mail address finds the rider's online profiles; a
// profile and the password sign in.
class SignInPage {
public:
    explicit SignInPage(MenuSession& session) : session_(session) {}

    // What the rider typed, else what the program sent.
    std::string emailAddress() const;
    std::string password() const;
    std::vector<ListEntry> profiles() const { return EntriesOf(session_.values().items("gameSpyProfileList")); }
    int currentProfile() const;
    const std::string& status() const { return session_.values().text("signInStatus"); }
    bool signedIn() const { return status() == "signedIn"; }
    const std::string& errorMessage() const { return session_.values().text("signInErrorMessage"); }

    // A new address asks the program for its profiles.
    void setEmailAddress(const std::string& address);
    void setPassword(const std::string& password) { password_ = password; }
    void chooseProfile(int index) { profile_ = index; }
    // Sends nothing until address, password and profile are all given.
    bool signIn();
    void signOut();
    void close();

private:
    MenuSession& session_;
    std::string email_, password_;
    bool emailTyped_ = false, passwordTyped_ = false;
    int profile_ = -1;
};

}  // namespace mv2::menus
