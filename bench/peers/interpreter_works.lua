-- The interpreter benchmark's works in Lua 5.4, as bench/interpreter_bench.cpp
-- runs them through Lua's C API (the chunk loaded once, its functions called).
-- Run alone, `lua5.4 interpreter_works.lua [folder]` does each work once and
-- prints its result.

local works = {}

-- The sum of 1 to n.
function works.SumTo(n)
    local total = 0
    for i = 1, n do
        total = total + i
    end
    return total
end

-- n appends of five characters to one text; its length. Lua's strings do
-- not grow in place, so the text is built as its buffer is in Lua.
function works.AppendTimes(n)
    local parts = {}
    for i = 1, n do
        parts[i] = "abcde"
    end
    return #table.concat(parts)
end

local function AddOne(x)
    return x + 1
end

-- n calls with a parameter and a returned value.
function works.CallTimes(n)
    local x = 0
    for _ = 1, n do
        x = AddOne(x)
    end
    return x
end

-- n rows inserted into an SQLite table, a commit each; the rows counted back.
function works.RowsCommitted(file, n)
    local driver = require("luasql.sqlite3")
    os.remove(file)
    os.remove(file .. "-journal")
    local environment = driver.sqlite3()
    local connection = assert(environment:connect(file))
    -- A pragma that answers with a row gives a cursor, closed at once.
    for _, pragma in ipairs({"page_size=512", "journal_mode=DELETE", "synchronous=FULL"}) do
        local answer = assert(connection:execute("PRAGMA " .. pragma))
        if type(answer) == "userdata" then
            answer:close()
        end
    end
    assert(connection:execute("CREATE TABLE items(id INTEGER, name TEXT, amount REAL)"))
    assert(connection:execute("CREATE INDEX items_id ON items(id)"))
    for i = 1, n do
        assert(connection:execute("BEGIN"))
        assert(connection:execute(string.format("INSERT INTO items VALUES(%d, 'item', %.17g)", i, i * 0.5)))
        assert(connection:execute("COMMIT"))
    end
    local cursor = assert(connection:execute("SELECT count(*) FROM items"))
    local count = tonumber(cursor:fetch())
    cursor:close()
    connection:close()
    environment:close()
    os.remove(file)
    return count
end

-- The sum of 1 to n in a while loop.
function works.WhileSum(n)
    local total = 0
    local i = 1
    while i <= n do
        total = total + i
        i = i + 1
    end
    return total
end

-- The numbers of 1 to n that 3 divides, counted with a test of each.
function works.ThirdsCounted(n)
    local c = 0
    for i = 1, n do
        if i % 3 == 0 then
            c = c + 1
        end
    end
    return c
end

local function AddBoth(a, b)
    return a + b
end

-- n calls of two parameters and a returned value: the sum of 1 to n.
function works.PairCalls(n)
    local x = 0
    for i = 1, n do
        x = AddBoth(x, i)
    end
    return x
end

-- A text grown n times by a dash and a worked-out digit; its length. As in
-- AppendTimes, the pieces are joined as Lua builds a text.
function works.TextGrown(n)
    local parts = {}
    for i = 1, n do
        parts[i] = "-" .. (i % 10)
    end
    return #table.concat(parts)
end

-- n lines added to a list, then read back one by one and summed.
function works.ListLines(n)
    local lines = {}
    for i = 1, n do
        lines[#lines + 1] = i
    end
    local s = 0
    for i = 1, n do
        s = s + lines[i]
    end
    return s
end

-- The records the search reads: n rows of SQLite in one transaction, the
-- database left open for SearchSum.
local search = {}
function works.RecordsMade(file, n)
    local driver = require("luasql.sqlite3")
    os.remove(file)
    os.remove(file .. "-journal")
    search.environment = driver.sqlite3()
    search.connection = assert(search.environment:connect(file))
    local connection = search.connection
    assert(connection:execute("CREATE TABLE items(id INTEGER, name TEXT, amount REAL)"))
    assert(connection:execute("CREATE INDEX items_id ON items(id)"))
    assert(connection:execute("BEGIN"))
    for i = 1, n do
        assert(connection:execute(string.format("INSERT INTO items VALUES(%d, 'item', %.17g)", i, i * 0.5)))
    end
    assert(connection:execute("COMMIT"))
end

-- The amounts of the records of even id, read in id order.
function works.SearchSum(file, n)
    local found = 0.0
    local cursor = assert(search.connection:execute("SELECT id, amount FROM items ORDER BY id"))
    local id, amount = cursor:fetch()
    while id ~= nil do
        if tonumber(id) % 2 == 0 then
            found = found + tonumber(amount)
        end
        id, amount = cursor:fetch()
    end
    cursor:close()
    return found
end

if arg ~= nil and arg[0] ~= nil and arg[0]:match("interpreter_works%.lua$") then
    local folder = arg[1] or "/tmp"
    print("sum " .. works.SumTo(1000000))
    print("append " .. works.AppendTimes(100000))
    print("calls " .. works.CallTimes(100000))
    print("rows " .. works.RowsCommitted(folder .. "/peer_rows.db", 1000))
    print("while " .. works.WhileSum(1000000))
    print("thirds " .. works.ThirdsCounted(1000000))
    print("pairs " .. works.PairCalls(100000))
    print("grown " .. works.TextGrown(100000))
    print("list " .. works.ListLines(100000))
    works.RecordsMade(folder .. "/peer_search.db", 10000)
    print("search " .. works.SearchSum(folder .. "/peer_search.db", 10000))
    search.connection:close()
    search.environment:close()
    os.remove(folder .. "/peer_search.db")
end

return works
