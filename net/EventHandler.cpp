/*
 * Passes the host's Facebook login token to the hub's onLoginFacebook slot.
 */
#include "net/EventHandler.h"

void EventHandler::callbackLoginFacebook(const std::string& token) { fireSlot(&EventHandler::onLoginFacebook, token); }
