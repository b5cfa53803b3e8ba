/*
 * Converts between chains and their token bytes. A token is a marker byte, a byte not read here,
 * an element count and then the elements, each with a header byte giving kind, length form and
 * flags. The writers produce or merely measure single elements, and the reader takes them apart
 * with bounds checks. Building a chain reads the elements from root to head, each new item
 * becoming the head that the next one is looked up under. The conversion to text builds the chain
 * first, because that also finds where the token ends, and then either marks runs of the bytes or
 * formats the path.
 */
#include "notation/core/notation_token.h"

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/text/token_output.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_state.h"
#include "notation/core/value_holder_items.h"
#include "notation/items/root_item.h"

// Writes one element at position, or with a null buffer only advances position by its size. room
// is the end limit for position, not the space left. On false nothing has been written and
// position is unchanged.
bool WriteNotationElement(int32_t room, uint8_t* buffer, int32_t& position, uint8_t kind, const uint8_t* data,
                          int32_t length, bool hidden, bool textByProperty25) {
    if (length < 0 || length > NotationElementLimit)
        return false;
    // Up to 4 data bytes the form is the length itself; form 5 adds one length byte and form 6
    // two. So 3 bytes of data take 4 bytes in all, and 200 bytes take 202.
    int32_t form = length <= 4 ? length : (length <= 255 ? 5 : 6);
    int32_t lengthBytes = form == 5 ? 1 : (form == 6 ? 2 : 0);
    if (position + 1 + lengthBytes + length > room)
        return false;
    if (buffer == nullptr) {
        position += 1 + lengthBytes + length;
        return true;
    }
    // Kind fills the low three bits and form the next three: kind 2 with 3 data bytes gives 2 + 24
    // = 26 before the flags.
    uint8_t header = static_cast<uint8_t>(kind | (form << 3));
    if (hidden)
        header |= NotationElementHidden;
    if (textByProperty25)
        header |= NotationElementTextByProperty25;
    buffer[position++] = header;
    if (form == 5) {
        buffer[position++] = static_cast<uint8_t>(length);
    } else if (form == 6) {
        WriteBigEndian16(length, buffer + position);
        position += 2;
    }
    for (int32_t i = 0; i < length; ++i)
        buffer[position++] = data[i];
    return true;
}

// Stores the number in the fewest of 1, 2 or 4 big-endian bytes: 200 takes one, 300 becomes 01 2C,
// and 70000 becomes 00 01 11 70.
bool WriteNotationCodeElement(int32_t room, uint8_t* buffer, int32_t& position, uint8_t kind, uint32_t number,
                              bool hidden, bool textByProperty25) {
    uint8_t data[4];
    int32_t length = 4;
    if (number <= 255) {
        data[0] = static_cast<uint8_t>(number);
        length = 1;
    } else if (number <= 65535) {
        WriteBigEndian16(static_cast<int32_t>(number), data);
        length = 2;
    } else {
        WriteBigEndian32(static_cast<int32_t>(number), data);
    }
    return WriteNotationElement(room, buffer, position, kind, data, length, hidden, textByProperty25);
}

// Reads the element at position and moves past it. On false position still points at the element,
// though kind and the flags may already have been set. dataPosition is an index into bytes.
bool ReadNotationElement(const uint8_t* bytes, int32_t& position, int32_t end, uint8_t& kind, bool& hidden,
                         bool& textByProperty25, int32_t& dataPosition, int32_t& dataLength) {
    if (position >= end)
        return false;
    uint8_t header = bytes[position];
    int32_t at = position + 1;
    kind = header & 7;
    hidden = (header & NotationElementHidden) != 0;
    textByProperty25 = (header & NotationElementTextByProperty25) != 0;
    int32_t form = (header >> 3) & 7;
    // The writer produces forms 0 to 6 only.
    if (form == 7)
        return false;
    dataLength = form;
    if (form == 5) {
        if (at + 1 > end)
            return false;
        dataLength = bytes[at++];
    } else if (form == 6) {
        if (at + 2 > end)
            return false;
        dataLength = ReadBigEndian16(bytes + at);
        at += 2;
    }
    // The stated length is checked against end before it is used, so a caller can read dataLength
    // bytes without a check of its own.
    if (at + dataLength > end)
        return false;
    dataPosition = at;
    position = at + dataLength;
    return true;
}

namespace {

// A number of 1, 2 or 4 big-endian bytes; false for any other size.
bool ReadElementNumber(const uint8_t* data, int32_t length, bool allowFour, uint32_t& number) {
    if (length == 1)
        number = data[0];
    else if (length == 2)
        number = ReadBigEndian16(data);
    else if (length == 4 && allowFour)
        number = ReadBigEndian32(data);
    else
        return false;
    return true;
}

// Member number n of the chain, or null when it gives the empty item or no
// object. The chain is given to the member, which may take it as its parent
// chain (chain is then null); else the caller still owns it.
NotationItem* MemberByNumberOf(NotationItem*& chain, const ItemAddress& caller, int32_t number) {
    FullValueCell argument;
    argument.SetInteger(number);
    FullValueCell result;
    // The call may set chain to null, so the original pointer is kept for TakeAnsweredMember to
    // compare or use.
    NotationItem* given = chain;
    chain->InvokeWithValue(MemberByNumber, 0, 0, caller, argument, result, 0, &chain);
    NotationItem* found = TakeAnsweredMember(result, chain, given);
    result.Release();
    argument.Release();
    return found;
}

// A root for an empty chain: the element itself for code 60 (or the name
// of property 60), else a hidden root that becomes the chain.
NotationItem* StartChain(NotationItem*& chain, bool isRootElement) {
    // The two outcomes tell the caller how to go on. A returned root is the element itself and
    // chain stays null; a null return means chain now holds a hidden root, under which the element
    // must still be looked up.
    NotationItem* root = MakeRootItem();
    if (isRootElement)
        return root;
    root->m_hidden = true;
    chain = root;
    return nullptr;
}

} // namespace

// On entry end is the limit of the bytes; on return it is where reading stopped. False always
// comes with a null chain. If the marker byte is missing end is left alone, and if the header is
// cut short end is set to position.
bool BuildNotationChainFromTokens(NotationItem*& chain, const ItemAddress& caller, const uint8_t* bytes,
                                  int32_t position, int32_t& end) {
    chain = nullptr;
    if (position + 3 > end || bytes[position] != NotationTokenByte) {
        if (position < end && bytes[position] == NotationTokenByte)
            end = position;
        return false;
    }
    int32_t count = bytes[position + 2];
    int32_t at = position + 3;
    bool failed = false;
    // The count is an upper bound: bytes that run out exactly between two elements end the loop
    // without failure, while an element cut in the middle fails the whole token.
    for (int32_t n = 0; n < count && at < end && !failed; ++n) {
        uint8_t kind;
        bool hidden, textByProperty25;
        int32_t data, length;
        if (!ReadNotationElement(bytes, at, end, kind, hidden, textByProperty25, data, length)) {
            failed = true;
            break;
        }
        NotationItem* element = nullptr;
        // Set when a lookup gave the element, which then already has its parent; the step after
        // the switch must not link it again.
        bool linked = false;
        switch (kind) {
        case NotationElementCode: {
            uint32_t number = 0;
            // Codes are 16-bit: 4-byte data is no code. Code 0 is never
            // written (an item of code 0 writes its text or number).
            if (!ReadElementNumber(bytes + data, length, false, number) || number == 0) {
                // This break leaves only the switch; failed is tested after it.
                failed = true;
                break;
            }
            int16_t code = static_cast<int16_t>(number);
            if (chain == nullptr) {
                // The current-call item is kept as a plain item here, and is replaced by the real
                // one when ResolveChild meets it at the root.
                if (code == PropertyCurrentItem)
                    element = MakePlainItem(code);
                else
                    element = StartChain(chain, code == NotationRootCode);
            }
            if (element == nullptr) {
                // Null is fatal here, whereas ResolveChild passes true for the last argument and
                // reports null as an unknown name.
                element = chain->FindChild(caller, code, false);
                if (element == nullptr)
                    FatalOutOfMemory();
                linked = true;
            }
            break;
        }
        case NotationElementText: {
            FullValueCell text;
            text.SetData(TypeCharacter, bytes + data, length, 0);
            if (chain == nullptr)
                element = StartChain(chain, IsNameOfPropertyCode60(text));
            if (element == nullptr) {
                // The lookup may delete the old chain and set it to null. A name not found is no
                // failure: it is kept as a pending name on the chain.
                element = FindChildByName(chain, caller, text, false, true, 1);
                linked = element != nullptr;
                if (element == nullptr)
                    element = new PendingNameItem(bytes + data, length);
            }
            text.Release();
            break;
        }
        case NotationElementNumber:
        case NotationElementNumberItem: {
            uint32_t number = 0;
            if (!ReadElementNumber(bytes + data, length, true, number)) {
                failed = true;
                break;
            }
            // A number needs something to be a member of, so a leading number gets a root, which
            // unlike that of StartChain isn't hidden.
            if (chain == nullptr)
                chain = MakeRootItem();
            // A number item with the property 25 flag is kept as a number; the other combinations
            // are looked up first.
            bool lookUp = kind == NotationElementNumber || !textByProperty25;
            if (lookUp) {
                element = MemberByNumberOf(chain, caller, static_cast<int32_t>(number));
                if (element != nullptr) {
                    // The found member replaces the chain, so a chain it did not take has to be
                    // deleted here or it would leak.
                    delete chain; // null when the member took it
                    chain = nullptr;
                    linked = true;
                }
            }
            if (element == nullptr) {
                element = new NumberItem(static_cast<int32_t>(number));
                // For a number left without a member, the parents are made visible up to, but not
                // including, the nearest item of code 0 or the root code. This overrides the
                // hidden flags those items got from the token.
                if (kind == NotationElementNumber && !textByProperty25)
                    for (NotationItem* item = chain; item != nullptr; item = item->Parent()) {
                        if (item->Code() == 0 || item->Code() == NotationRootCode)
                            break;
                        item->m_hidden = false;
                    }
            }
            break;
        }
        case NotationElementPendingName:
            // This kind and the next two wrap their data bytes without a lookup.
            element = new PendingNameItem(bytes + data, length);
            break;
        case NotationElementCalculatedName:
            element = new CalculatedNameItem(bytes + data, length);
            break;
        case NotationElementArguments:
            element = new CallArgumentsItem(bytes + data, length);
            break;
        default:
            failed = true;
            break;
        }
        if (failed)
            break;
        if (element == nullptr)
            FatalOutOfMemory();
        if (!linked && chain != nullptr)
            element->SetNext(chain, true);
        // The token's flags replace whatever a looked-up item came with.
        element->m_hidden = hidden;
        element->m_textByProperty25 = textByProperty25;
        chain = element;
    }
    // After an unreadable element this is the start of that element; after one with a bad number
    // or kind it is the position behind it.
    end = at;
    if (failed) {
        delete chain;
        chain = nullptr;
        return false;
    }
    return chain != nullptr;
}

// Returns the position after the token, even when no chain could be built. With map the runs of
// the bytes are marked; otherwise the path text is appended.
int32_t NotationTokenToText(bool map, const ItemAddress& caller, const uint8_t* bytes, int32_t position,
                            int32_t end, TokenOutput& out) {
    NotationItem* chain = nullptr;
    int32_t tokenEnd = end;
    BuildNotationChainFromTokens(chain, caller, bytes, position, tokenEnd);
    // A position that didn't advance, as after a header cut short, is replaced by the end of the
    // input, so the caller always moves on.
    if (tokenEnd <= position || tokenEnd > end)
        tokenEnd = end;
    if (map) {
        // The header and the elements are reference structure; a built
        // name's text runs and its calculations have their own marks.
        int32_t at = position + 3 <= tokenEnd ? position + 3 : tokenEnd;
        MarkRunAt(position, at - position, RunReference, out);
        // The mark for plain elements. It changes to RunStructure at the first calculated name and
        // stays so for the elements after it.
        int16_t marker = RunReference;
        while (at < tokenEnd) {
            int32_t start = at;
            uint8_t kind;
            bool hidden, byProperty;
            int32_t data, length;
            if (!ReadNotationElement(bytes, at, tokenEnd, kind, hidden, byProperty, data, length)) {
                // The rest can't be divided into elements, so it is marked as one run.
                MarkRunAt(start, tokenEnd - start, marker, out);
                break;
            }
            if (kind != NotationElementCalculatedName) {
                MarkRunAt(start, at - start, marker, out);
                continue;
            }
            marker = RunStructure;
            MarkRunAt(start, data - start, RunStructure, out);
            int32_t i = data;
            int32_t limit = data + length;
            const CountedString& quote = Notation().nameQuoteText;
            // Splits a built name at the calculation marks. For ab, mark, calculation, ], c the
            // runs are two literal bytes, one structure byte, the calculation's own runs, one
            // structure byte and one literal byte.
            while (i < limit) {
                int32_t run = i;
                while (i < limit && bytes[i] != 1)
                    ++i;
                if (i > run)
                    MarkRunAt(run, i - run, RunLiteral, out);
                if (i >= limit)
                    break;
                MarkRunAt(i, 1, RunStructure, out);
                ++i;
                if (quote.Length() > 0 && i + quote.Length() <= limit &&
                    std::equal(quote.Text(), quote.Text() + quote.Length(), bytes + i)) {
                    MarkRunAt(i, quote.Length(), RunStructure, out);
                    i += quote.Length();
                }
                int32_t calculationEnd = limit;
                // calculationEnd goes in as the limit and comes back as the end of the
                // calculation, where the scan for literal text resumes.
                MethodLanguage().calculationText(ConvertMode::Map, caller, bytes, i, calculationEnd, out);
                i = calculationEnd;
                if (i < limit && bytes[i] == ']') {
                    MarkRunAt(i, 1, RunStructure, out);
                    ++i;
                }
            }
            at = limit;
        }
    } else {
        FullValueCell text;
        if (chain != nullptr)
            chain->FormatPath(caller, text, 1, false, false, true);
        const uint8_t* textBytes = nullptr;
        int32_t length = 0;
        text.GetText(textBytes, length, false);
        AppendTokenBytes(textBytes, length, 0, out);
        text.Release();
    }
    delete chain;
    return tokenEnd;
}
