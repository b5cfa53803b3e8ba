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

if {[info exists argv0] && [file tail $argv0] eq [file tail [info script]]} {
    set folder [expr {[llength $argv] > 0 ? [lindex $argv 0] : "/tmp"}]
    puts "sum [SumTo 1000000]"
    puts "append [AppendTimes 100000]"
    puts "calls [CallTimes 100000]"
    puts "rows [RowsCommitted [file join $folder peer_rows.db] 1000]"
}
