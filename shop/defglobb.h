#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <functional>

namespace shop {

// The operator step of start-up: (mode) checks the configuration file and
// the root folder, publishes the path globals, texttocomp and the error log
// name, runs the log-in form over the database (opened shared and left open
// for open_db; read-only where it cannot be shared) and publishes the
// operator globals and caption parts. The operator's name, or empty text when
// start-up must stop. Without an argument it does nothing.
core::Value defglobb(const core::Args &args);

// open_db: (mode) fills СтруктураБД and opens DATA\SD shared in the main
// workspace (taking the one the log-in left open); true when it opened.
// () closes the databases.
core::Value open_db(const core::Args &args);

// The log-in form run by defglobb (Opera_PWRD unless replaced, for tests).
using LoginForm = std::function<core::Value()>;
void setLoginForm(LoginForm form);

// Seconds a refusal notice waits for a key (10; tests use 0); the log-in
// form's refusal that ends it waits as long.
void setRefusalWait(double seconds);
double refusalWait();

} // namespace shop
