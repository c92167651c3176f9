#pragma once

#include <list>

namespace kestrune {

// A stored list. It has no reflective interface.
template <class T>
class List : public std::list<T> {
public:
    using std::list<T>::list;
};

}  // namespace kestrune
