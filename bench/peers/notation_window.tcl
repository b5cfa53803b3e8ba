# The peer of the notation window benchmark: a window as nested dicts (the
# window, its fields by name, each field's properties by number), read and
# set by path as notation reads and sets a field's property.

proc make_window {count} {
    set fields [dict create]
    for {set i 1} {$i <= $count} {incr i} {
        # The left edge the window shows: the stored one plus 1.
        dict set fields f$i [dict create 402 [expr {(($i - 1) % 20) * 40 + 1}] 444 "Text $i"]
    }
    return [dict create title Entries fields $fields]
}

# Reads property 402 of field 250 count times; the sum of the values.
proc read_left {count} {
    set window [make_window 500]
    set sum 0
    for {set n 0} {$n < $count} {incr n} {
        incr sum [dict get $window fields f250 402]
    }
    return $sum
}

# Sets property 444 of field 250 count times to one of two texts; the
# number of assignments taken.
proc set_text {count} {
    set window [make_window 500]
    set taken 0
    for {set n 0} {$n < $count} {incr n} {
        dict set window fields f250 444 [expr {$n % 2 ? "First" : "Second"}]
        incr taken
    }
    return $taken
}
