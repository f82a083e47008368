#pragma once

#include <windows.h>
#include <shellapi.h>

class CCmdTarget;

// A message map is a static table per class, chained to the base class's table. Each entry names
// a message (for WM_COMMAND also the id and notification code) and a thunk that unpacks the
// message's arguments for the handler's signature and calls it.
using MessageThunk = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message; // 0 ends the table
    UINT code;    // WM_COMMAND notification code (0 for menus and button clicks)
    UINT id;      // WM_COMMAND control or menu id
    MessageThunk thunk;
};

struct MessageMap {
    const MessageMap* (*base)(); // null at the root
    const MessageMapEntry* entries;
};

namespace framework_detail {

template <class M> struct MemberClass;
template <class C, class R, class... A> struct MemberClass<R (C::*)(A...)> { using type = C; };

// One overload per handler signature the maps use; a handler of any other signature does not
// compile.
template <class T> LRESULT Call(T* t, void (T::*m)(), WPARAM, LPARAM) {
    (t->*m)();
    return 0;
}
template <class T> LRESULT Call(T* t, LRESULT (T::*m)(WPARAM, LPARAM), WPARAM w, LPARAM l) {
    return (t->*m)(w, l);
}
template <class T> LRESULT Call(T* t, HCURSOR (T::*m)(), WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>((t->*m)());
}
template <class T> LRESULT Call(T* t, void (T::*m)(UINT_PTR), WPARAM w, LPARAM) {
    (t->*m)(static_cast<UINT_PTR>(w));
    return 0;
}
template <class T> LRESULT Call(T* t, BOOL (T::*m)(UINT, DWORD_PTR), WPARAM w, LPARAM l) {
    return (t->*m)(static_cast<UINT>(w), static_cast<DWORD_PTR>(l));
}
template <class T> LRESULT Call(T* t, void (T::*m)(HDROP), WPARAM w, LPARAM) {
    (t->*m)(reinterpret_cast<HDROP>(w));
    return 0;
}

template <auto Member> LRESULT Thunk(CCmdTarget* target, WPARAM w, LPARAM l) {
    using T = typename MemberClass<decltype(Member)>::type;
    return Call(static_cast<T*>(target), Member, w, l);
}

} // namespace framework_detail

#define DECLARE_MESSAGE_MAP()                                   \
public:                                                         \
    static const MessageMap* GetThisMessageMap();               \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
    const MessageMap* theClass::GetThisMessageMap() {                                   \
        using ThisClass [[maybe_unused]] = theClass;                                    \
        using TheBaseClass = baseClass;                                                 \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                               \
            {0, 0, 0, nullptr}};                                                        \
        static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries};      \
        return &map;                                                                    \
    }

#define FRAMEWORK_THUNK(member) &framework_detail::Thunk<member>

// LRESULT handler(WPARAM, LPARAM)
#define ON_MESSAGE(message, member) {static_cast<UINT>(message), 0, 0, FRAMEWORK_THUNK(member)},
// void handler(): menu commands and button clicks
#define ON_COMMAND(id, member) {WM_COMMAND, 0, static_cast<UINT>(id), FRAMEWORK_THUNK(member)},
#define ON_BN_CLICKED(id, member) ON_COMMAND(id, member)
// void handler(): a control's notification sent through WM_COMMAND
#define ON_CONTROL(code, id, member) {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), FRAMEWORK_THUNK(member)},
#define ON_LBN_SELCHANGE(id, member) ON_CONTROL(LBN_SELCHANGE, id, member)
#define ON_LBN_DBLCLK(id, member) ON_CONTROL(LBN_DBLCLK, id, member)

#define ON_WM_PAINT() {WM_PAINT, 0, 0, FRAMEWORK_THUNK(&ThisClass::OnPaint)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, FRAMEWORK_THUNK(&ThisClass::OnClose)},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, FRAMEWORK_THUNK(&ThisClass::OnQueryDragIcon)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, FRAMEWORK_THUNK(&ThisClass::OnTimer)},
#define ON_WM_DEVICECHANGE() {WM_DEVICECHANGE, 0, 0, FRAMEWORK_THUNK(&ThisClass::OnDeviceChange)},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, FRAMEWORK_THUNK(&ThisClass::OnDropFiles)},
