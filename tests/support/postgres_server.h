// A PostgreSQL server for tests: a cluster made by initdb in a temporary
// folder, with scram-sha-256 passwords, listening only on a socket in that
// folder (no TCP). Run as root, the folder and the server belong to the
// postgres user (through runuser), since the server refuses to run as root.
//
// One server serves a whole ctest run: the fixture's setup test starts it
// and writes its folder into the file named by ZERVA_PG_SERVER_FILE, and its
// cleanup test stops it and removes the folder, whether the tests between
// passed or failed. A test binary run alone finds no such file and starts a
// server of its own, stopped when the binary ends.
//
// The cluster's superuser "zerva" logs on with PostgresServer::Password;
// the user "road" logs on without one.
#pragma once

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace postgres_test {

constexpr const char* Superuser = "zerva";
constexpr const char* Password = "Ok-7-wonders-of-sql";
constexpr const char* RoadUser = "road";

inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The command run as the server's user (postgres when we are root), the
// server's programs found on the path or in Debian's folders for them.
inline int RunAsServerUser(const std::string& given) {
    std::string command = "PATH=\"$PATH:$(echo /usr/lib/postgresql/*/bin | tr ' ' ':')\" " + given;
    std::string line = "sh -c " + Quoted(command);
    if (geteuid() == 0)
        line = "runuser -u postgres -- " + line;
    return std::system((line + " >/dev/null 2>&1").c_str());
}

// The data source of the server for the database and user.
inline std::string DataSource(const std::string& folder, const std::string& database = "postgres") {
    return "host=" + folder + " dbname=" + database;
}

inline bool RunSql(const std::string& folder, const std::string& sql,
                   const std::string& database = "postgres") {
    std::string source = DataSource(folder, database) + " user=" + Superuser + " password=" + Password;
    PGconn* conn = PQconnectdb(source.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* result = PQexec(conn, sql.c_str());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    PQfinish(conn);
    return ok;
}

// Makes the cluster in the folder (which exists) and starts its server.
inline bool StartServer(const std::string& folder) {
    if (geteuid() == 0 && std::system(("chown postgres:postgres " + Quoted(folder)).c_str()) != 0)
        return false;
    std::string passwordFile = folder + "/password";
    {
        std::ofstream file(passwordFile);
        file << Password << "\n";
    }
    chmod(passwordFile.c_str(), 0644);
    int made = RunAsServerUser("initdb -D " + Quoted(folder + "/data") + " -A scram-sha-256 -U " + Superuser +
                               " --pwfile=" + Quoted(passwordFile) + " -E UTF8 --no-locale");
    std::remove(passwordFile.c_str());
    if (made != 0)
        return false;
    // The road's user needs no password; everyone else gives one.
    RunAsServerUser("printf 'local all road trust\\nlocal all all scram-sha-256\\n' > " +
                    Quoted(folder + "/data/pg_hba.conf"));
    if (RunAsServerUser("pg_ctl -D " + Quoted(folder + "/data") + " -l " + Quoted(folder + "/server.log") +
                        " -w -o " + Quoted("-c listen_addresses='' -k " + folder) + " start") != 0)
        return false;
    return RunSql(folder, std::string("CREATE ROLE ") + RoadUser + " LOGIN") &&
           RunSql(folder, std::string("CREATE DATABASE road OWNER ") + RoadUser);
}

inline void StopServer(const std::string& folder) {
    RunAsServerUser("pg_ctl -D " + Quoted(folder + "/data") + " -m fast -w stop");
}

inline std::string MakeFolder() {
    char folder[] = "/tmp/zerva_pg_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return std::string();
    chmod(folder, 0755);
    return folder;
}

inline void RemoveFolder(const std::string& folder) {
    if (!folder.empty() && folder.rfind("/tmp/zerva_pg_", 0) == 0)
        std::system(("rm -rf " + Quoted(folder)).c_str());
}

// The server of this run: the fixture's, or one of the binary's own.
class PostgresServer {
public:
    static PostgresServer& Get() {
        static PostgresServer server;
        return server;
    }
    bool Ready() const { return m_ready; }
    const std::string& Folder() const { return m_folder; }
    // The text of the server's log.
    std::string Log() const {
        std::ifstream file(m_folder + "/server.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    ~PostgresServer() {
        if (m_owned) {
            StopServer(m_folder);
            RemoveFolder(m_folder);
        }
    }

private:
    PostgresServer() {
        if (const char* name = std::getenv("ZERVA_PG_SERVER_FILE")) {
            std::ifstream file(name);
            std::getline(file, m_folder);
            if (!m_folder.empty() && RunSql(m_folder, "SELECT 1")) {
                m_ready = true;
                return;
            }
        }
        m_folder = MakeFolder();
        m_owned = !m_folder.empty();
        m_ready = m_owned && StartServer(m_folder);
    }

    std::string m_folder;
    bool m_owned = false;
    bool m_ready = false;
};

} // namespace postgres_test
