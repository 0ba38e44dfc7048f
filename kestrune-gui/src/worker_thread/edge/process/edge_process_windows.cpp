// The edge as a child process on Windows: CreateProcessW of exactly .\edge,
// started suspended inside a kill-on-close Job object (so it dies with
// Kestrune, however Kestrune ends), standard output on an overlapped named
// pipe, and only the pipe and the standard handles inherited. Asked to end,
// the edge gets the datagram "stop" on its management port (Windows has no
// SIGTERM) and a bounded time to say goodbye to its supernode; then the job
// is ended.
#include "worker_thread/edge/process/edge_process.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/windows/object_handle.hpp>

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/windows_handle.hpp"
#include "platform/windows_text.hpp"
#include "worker_thread/edge/process/edge_goodbye.hpp"
#include "worker_thread/windows_specifics/command_line.hpp"

namespace kestrune_gui::worker_thread {

const std::string_view edge_program = ".\\edge";

// The Windows edge never forks.
std::vector<std::string> platform_edge_arguments() { return {}; }

namespace {

std::string system_reason(DWORD error) { return platform::system_message(error); }

using platform::Handle;

// The name of an environment entry; entries such as "=C:=C:\x" start with '='.
std::wstring_view entry_name(std::wstring_view entry) {
    const auto eq = entry.find(L'=', 1);
    return entry.substr(0, eq == std::wstring_view::npos ? entry.size() : eq);
}

int compare_names(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

// The program's environment without N2N_KEY, plus N2N_KEY=key when the key is
// set, sorted by name as CreateProcessW expects.
std::vector<wchar_t> environment_block(const std::string& key) {
    constexpr std::wstring_view name = L"N2N_KEY";
    std::vector<std::wstring> entries;
    if (LPWCH strings = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = strings; *p; p += std::wcslen(p) + 1) {
            const std::wstring_view entry(p);
            if (compare_names(entry_name(entry), name) == CSTR_EQUAL) continue;
            entries.emplace_back(entry);
        }
        ::FreeEnvironmentStringsW(strings);
    }
    if (!key.empty()) entries.push_back(std::wstring(name) + L"=" + platform::to_utf16(key, false));
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return compare_names(entry_name(a), entry_name(b)) == CSTR_LESS_THAN;
    });
    std::vector<wchar_t> block;
    for (const auto& entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    if (block.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// An overlapped read end for us and an inheritable write end for the edge.
bool make_output_pipe(Handle& read_end, Handle& write_end, DWORD& error) {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring name = L"\\\\.\\pipe\\kestrune-edge-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(now.QuadPart) + L"-" + std::to_wstring(attempt);
        read_end = Handle(::CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
        if (!read_end) {
            error = ::GetLastError();
            if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) continue;  // name taken
            return false;
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        write_end = Handle(
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!write_end) {
            error = ::GetLastError();
            return false;
        }
        return true;
    }
    return false;
}

// An inheritable copy of a standard handle, or none when there is none.
Handle inheritable_copy(DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return {};
    return Handle(copy);
}

class AttributeList {
public:
    explicit AttributeList(std::vector<HANDLE> inherited) : handles_(std::move(inherited)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~AttributeList() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

struct EdgeProcess::Impl {
    Impl(const boost::asio::any_io_executor& executor, Handle job_handle)
        : job(std::move(job_handle)), process(executor), output(executor) {}
    // Only when the exit-wait task did not see the edge's end (a failed
    // launch, or an end past every bound): ended at once, waiting for nothing.
    ~Impl() {
        if (!exited && process.is_open()) ::TerminateJobObject(job.get(), 1);
    }
    Handle job;  // kill-on-close: the edge goes when this handle does, at the latest
    boost::asio::windows::object_handle process;
    EdgePipe output;
    std::optional<std::uint16_t> management_port;
    bool exited = false;
};

std::variant<EdgeProcess, LaunchError> EdgeProcess::launch(const boost::asio::any_io_executor& executor,
                                                           const EdgeCommand& command) {
    std::wstring command_line =
        platform::to_utf16(windows_specifics::command_line(edge_program, command.arguments), false);
    std::vector<wchar_t> environment = environment_block(command.key);

    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return LaunchError{"cannot create a job object: " + system_reason(::GetLastError())};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return LaunchError{"cannot set up a job object: " + system_reason(::GetLastError())};

    Handle output_read, output_write;
    DWORD pipe_error = 0;
    if (!make_output_pipe(output_read, output_write, pipe_error))
        return LaunchError{"cannot create a pipe: " + system_reason(pipe_error)};
    Handle input = inheritable_copy(STD_INPUT_HANDLE);
    Handle error = inheritable_copy(STD_ERROR_HANDLE);

    // Exactly these handles reach the edge.
    std::vector<HANDLE> inherited{output_write.get()};
    if (input) inherited.push_back(input.get());
    if (error) inherited.push_back(error.get());
    AttributeList attributes(inherited);
    if (!attributes.get()) return LaunchError{"cannot limit the inherited handles: " + system_reason(::GetLastError())};

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output_write.get();
    startup.StartupInfo.hStdError = error.get();
    startup.lpAttributeList = attributes.get();

    PROCESS_INFORMATION info{};
    // With no application name, CreateProcessW appends ".exe" and takes the
    // path as given: the current directory, no search path.
    if (!::CreateProcessW(
            nullptr, command_line.data(), nullptr, nullptr, TRUE,
            CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
            environment.data(), nullptr, &startup.StartupInfo, &info)) {
        const DWORD launch_error = ::GetLastError();
        const std::string why = platform::system_message(launch_error, edge_program);
        return LaunchError{std::string(edge_program) + ": " + why, static_cast<int>(launch_error), why};
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    if (!::AssignProcessToJobObject(job.get(), process.get())) {
        const DWORD assign_error = ::GetLastError();
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), 5000);
        return LaunchError{"cannot put the edge into a job object: " + system_reason(assign_error)};
    }
    ::ResumeThread(thread.get());
    output_write.reset();

    // From here the Impl owns the job, and with it the edge: on failure,
    // closing the job ends it.
    auto impl = std::make_unique<Impl>(executor, std::move(job));
    impl->management_port = command.management_port;
    boost::system::error_code ec;
    impl->process.assign(process.get(), ec);
    if (!ec) {
        process.release();
        impl->output.assign(output_read.get(), ec);
        if (!ec) output_read.release();
    }
    if (ec) return LaunchError{"cannot watch the edge process: " + ec.message()};
    return EdgeProcess(std::move(impl));
}

EdgeProcess::EdgeProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EdgeProcess::EdgeProcess(EdgeProcess&&) noexcept = default;
EdgeProcess& EdgeProcess::operator=(EdgeProcess&&) noexcept = default;
EdgeProcess::~EdgeProcess() = default;

EdgePipe EdgeProcess::take_output() { return std::move(impl_->output); }

boost::asio::awaitable<boost::system::error_code> EdgeProcess::wait_exit() {
    boost::system::error_code ec;
    co_await impl_->process.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (!ec) impl_->exited = true;
    co_return ec;
}

void EdgeProcess::cancel_wait() {
    boost::system::error_code ignored;
    impl_->process.cancel(ignored);
}

bool EdgeProcess::exited() const { return impl_->exited; }

// Without a management port there is no asking: the edge is ended at once.
void EdgeProcess::ask_to_end() {
    if (impl_->management_port) {
        send_stop_request(*impl_->management_port);
    } else {
        force_end();
    }
}

// The job holds the edge and everything it started.
void EdgeProcess::force_end() {
    ::TerminateJobObject(impl_->job.get(), 1);
    if (impl_->process.is_open()) ::TerminateProcess(impl_->process.native_handle(), 1);
}

}  // namespace kestrune_gui::worker_thread
