#include "crypto/codec/image_codec.h"

// The codec's per-thread state (progress dialogs, failure texts) and the per-operation key.

void CImageCodec::CopyKeyForVersion(uint8_t headerVersion, KeyMaterial& out) const {
    CopyKeyMaterial(out);
    // The seed block is never changed by the variant, so either table can be rebuilt from it.
    // A no-key seed block leaves the table zero; the key check comparison then refuses.
    if (out.KeyTableIsV1) {
        DeriveKeyTableInto(out.KeySeedBlock.data(), KeyTableForm::Normal, out.KeyTable.data(),
                           out.KeyCheck.data());
        out.KeyTableIsV1 = false;
    }
    if (headerVersion == 1) {
        DeriveKeyTableInto(out.KeySeedBlock.data(), KeyTableForm::Version1, out.KeyTable.data(),
                           out.KeyCheck.data());
        out.KeyTableIsV1 = true;
    }
}

void CImageCodec::RestoreKeyTable() {
    std::lock_guard<std::mutex> lock(keyLock_);
    if (!key_.KeyTableIsV1) return;
    DeriveKeyTableLocked(key_.KeySeedBlock.data(), KeyTableForm::Normal);
    key_.KeyTableIsV1 = false;
}

std::string CImageCodec::GetLastErrorText() const {
    std::lock_guard<std::mutex> lock(threadStateLock_);
    const auto it = lastErrorText_.find(std::this_thread::get_id());
    return it == lastErrorText_.end() ? std::string() : it->second;
}

void CImageCodec::SetLastErrorText(const std::string& text) {
    std::lock_guard<std::mutex> lock(threadStateLock_);
    if (text.empty()) {
        lastErrorText_.erase(std::this_thread::get_id());
    } else {
        lastErrorText_[std::this_thread::get_id()] = text;
    }
}

IProgressSink* CImageCodec::GetThreadProgressDialog() {
    std::lock_guard<std::mutex> lock(threadStateLock_);
    const auto it = progress_.find(std::this_thread::get_id());
    return it == progress_.end() ? nullptr : it->second.get();
}

std::unique_ptr<IProgressSink> CImageCodec::MakeProgressDialog() const {
    return host_ != nullptr ? host_->CreateProgressDialog() : nullptr;
}

IProgressSink* CImageCodec::ThreadProgressDialogOrNew() {
    if (IProgressSink* existing = GetThreadProgressDialog()) return existing;
    // Made outside the lock: creating a window may dispatch messages of this thread.
    std::unique_ptr<IProgressSink> dialog = MakeProgressDialog();
    if (!dialog) return nullptr;
    IProgressSink* sink = dialog.get();
    {
        std::lock_guard<std::mutex> lock(threadStateLock_);
        progress_[std::this_thread::get_id()] = std::move(dialog);
    }
    sink->SetPos(0);
    sink->SetStep(1);
    return sink;
}

IProgressSink* CImageCodec::NewThreadProgressDialog(int steps) {
    ReleaseProgressDialog();
    std::unique_ptr<IProgressSink> dialog = MakeProgressDialog();
    if (!dialog) return nullptr;
    IProgressSink* sink = dialog.get();
    {
        std::lock_guard<std::mutex> lock(threadStateLock_);
        progress_[std::this_thread::get_id()] = std::move(dialog);
    }
    sink->SetRange(0, steps);
    sink->SetPos(0);
    sink->SetStep(1);
    return sink;
}

void CImageCodec::ReleaseProgressDialog() {
    std::unique_ptr<IProgressSink> dialog;
    {
        std::lock_guard<std::mutex> lock(threadStateLock_);
        const auto it = progress_.find(std::this_thread::get_id());
        if (it == progress_.end()) return;
        dialog = std::move(it->second);
        progress_.erase(it);
    }
    // Destroyed outside the lock, on the thread that made its window.
}
