// The registration of the notation's own item kinds.
//
// Every kind of item in this folder that the root reaches (the libraries,
// classes, methods, data files, the application and its state, the groups of
// variables) registers its makers and groups with the registry of item kinds
// (notation/core/item_kind_registry.h), and the kinds that own variables or are read
// by the layers below install what those need of them. The notation's
// installer calls RegisterNotationItems once; the kinds of the subsystems
// above register from their own items/ folders.
#pragma once

void RegisterNotationItems();
