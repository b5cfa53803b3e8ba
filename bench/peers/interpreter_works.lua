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

if arg ~= nil and arg[0] ~= nil and arg[0]:match("interpreter_works%.lua$") then
    local folder = arg[1] or "/tmp"
    print("sum " .. works.SumTo(1000000))
    print("append " .. works.AppendTimes(100000))
    print("calls " .. works.CallTimes(100000))
    print("rows " .. works.RowsCommitted(folder .. "/peer_rows.db", 1000))
end

return works
