/*
 * Unpacks an external-interface request, accepts it only when it is sendToActionScript with a text
 * as first argument, and lets the session's verdict on that text pick the reply.
 */
#include "mainapp/menus/movie_call.h"

#include "platform/menuhost/external_interface.h"

namespace mv2::menus {

std::string AnswerMovieCall(std::string_view invokeXml, MenuSession& session, const MenuLog& log) {
    static const std::string kFailed = "<string>failed</string>";
    const auto call = menuhost::ReadRequest(invokeXml);
    if (!call) {
        log("Menus: a call of " + std::to_string(invokeXml.size()) + " bytes from the program is no invoke");
        return kFailed;
    }
    if (call->name != "sendToActionScript") {
        log("Menus: the movie has no function \"" + call->name + "\"");
        return kFailed;
    }
    // The empty test must come first, since the second one reads argument 0; arguments after it
    // are ignored.
    if (call->arguments.empty() || !call->arguments[0].isText()) {
        log("Menus: sendToActionScript without a text");
        return kFailed;
    }
    return session.applyMessage(call->arguments[0].getString()) ? "<null/>" : kFailed;
}

}  // namespace mv2::menus
