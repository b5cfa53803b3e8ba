/*
 * Builds the shared clipboard service table on the first call.
 */
#include "core/host/clipboard_transfers.h"

ClipboardTransferServices& ClipboardTransfers() {
    static ClipboardTransferServices services;
    return services;
}
