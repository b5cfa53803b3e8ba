# The interpreter benchmark's works in Tcl 8.6, as bench/interpreter_bench.cpp
# runs them through Tcl's C API (each procedure compiled once, then called).
# Run alone, `tclsh interpreter_works.tcl [folder]` does each work once and
# prints its result.

# The sum of 1 to n.
proc SumTo {n} {
    set total 0
    for {set i 1} {$i <= $n} {incr i} {
        incr total $i
    }
    return $total
}

# n appends of five characters to one text; its length.
proc AppendTimes {n} {
    set text ""
    for {set i 0} {$i < $n} {incr i} {
        append text "abcde"
    }
    return [string length $text]
}

proc AddOne {x} {
    return [expr {$x + 1}]
}

# n calls with a parameter and a returned value.
proc CallTimes {n} {
    set x 0
    for {set i 0} {$i < $n} {incr i} {
        set x [AddOne $x]
    }
    return $x
}

# n rows inserted into an SQLite table, a commit each; the rows counted back.
proc RowsCommitted {file n} {
    package require sqlite3
    file delete -force $file $file-journal
    sqlite3 peerdb $file
    peerdb eval {PRAGMA page_size=512; PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL}
    peerdb eval {CREATE TABLE items(id INTEGER, name TEXT, amount REAL)}
    peerdb eval {CREATE INDEX items_id ON items(id)}
    for {set i 1} {$i <= $n} {incr i} {
        peerdb eval {BEGIN; INSERT INTO items VALUES($i, 'item', $i * 0.5); COMMIT}
    }
    set count [peerdb eval {SELECT count(*) FROM items}]
    peerdb close
    file delete -force $file
    return $count
}

# The sum of 1 to n in a while loop.
proc WhileSum {n} {
    set total 0
    set i 1
    while {$i <= $n} {
        incr total $i
        incr i
    }
    return $total
}

# The numbers of 1 to n that 3 divides, counted with a test of each.
proc ThirdsCounted {n} {
    set c 0
    for {set i 1} {$i <= $n} {incr i} {
        if {$i % 3 == 0} {
            incr c
        }
    }
    return $c
}

proc AddBoth {a b} {
    return [expr {$a + $b}]
}

# n calls of two parameters and a returned value: the sum of 1 to n.
proc PairCalls {n} {
    set x 0
    for {set i 1} {$i <= $n} {incr i} {
        set x [AddBoth $x $i]
    }
    return $x
}

# A text grown n times by a dash and a worked-out digit; its length.
proc TextGrown {n} {
    set text ""
    for {set i 1} {$i <= $n} {incr i} {
        append text "-" [expr {$i % 10}]
    }
    return [string length $text]
}

# n lines added to a list, then read back one by one and summed.
proc ListLines {n} {
    set lines {}
    for {set i 1} {$i <= $n} {incr i} {
        lappend lines $i
    }
    set s 0
    for {set i 0} {$i < $n} {incr i} {
        incr s [lindex $lines $i]
    }
    return $s
}

# The records the search reads: n rows of SQLite in one transaction, the
# database left open for SearchSum.
proc RecordsMade {file n} {
    package require sqlite3
    file delete -force $file $file-journal
    sqlite3 searchdb $file
    searchdb eval {CREATE TABLE items(id INTEGER, name TEXT, amount REAL)}
    searchdb eval {CREATE INDEX items_id ON items(id)}
    searchdb transaction {
        for {set i 1} {$i <= $n} {incr i} {
            searchdb eval {INSERT INTO items VALUES($i, 'item', $i * 0.5)}
        }
    }
}

# The amounts of the records of even id, read in id order.
proc SearchSum {file n} {
    set found 0.0
    searchdb eval {SELECT id, amount FROM items ORDER BY id} {
        if {$id % 2 == 0} {
            set found [expr {$found + $amount}]
        }
    }
    return $found
}

if {[info exists argv0] && [file tail $argv0] eq [file tail [info script]]} {
    set folder [expr {[llength $argv] > 0 ? [lindex $argv 0] : "/tmp"}]
    puts "sum [SumTo 1000000]"
    puts "append [AppendTimes 100000]"
    puts "calls [CallTimes 100000]"
    puts "rows [RowsCommitted [file join $folder peer_rows.db] 1000]"
    puts "while [WhileSum 1000000]"
    puts "thirds [ThirdsCounted 1000000]"
    puts "pairs [PairCalls 100000]"
    puts "grown [TextGrown 100000]"
    puts "list [ListLines 100000]"
    RecordsMade [file join $folder peer_search.db] 10000
    puts "search [SearchSum [file join $folder peer_search.db] 10000]"
    searchdb close
    file delete -force [file join $folder peer_search.db]
}
