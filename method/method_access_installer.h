// The installation of what the data engine, the library store and the
// notation ask of the method language.
//
// The data engine compiles, shows and evaluates tokenised parameters,
// resolves names, reads the "#" system values and the locals of a running
// method, and sets up the evaluator through the services of
// data/context/method_access.h; the class store reaches the class method
// table of a menu class and the compound form of a stored parameter through
// those of library/store/class_store_services.h; the character tables of the
// core mark the literal texts of a stored parameter through the segment map
// of core/text/parameter_segments.h; the notation compiles, shows and
// evaluates its calculations, opens method tables and reads the interpreter's
// values through those of notation/core/method_language.h; the command table
// is built from the language's own command list (method/command_list.h).
// InstallMethodAccess puts the method language's functions into them; the
// application calls it at start-up (InstallApplicationHost), and so does
// every test program through it.
#pragma once

void InstallMethodAccess();
