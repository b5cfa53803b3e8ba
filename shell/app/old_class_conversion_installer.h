// Installs the conversion of older window, report and menu classes and of
// searches of the earlier form (core/host/old_class_conversion.h): the
// window objects' records write the new class through its object iterator,
// their method sections become the class's methods, and the methods cut to
// 120 lines are named in one message when the conversion ends.
#pragma once

void InstallOldClassConversion();
