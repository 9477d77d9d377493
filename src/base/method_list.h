// The interface methods are listed once, per subsystem, in its *_methods.h:
//
//   X(namespace, Interface, Result, Name, (parameters...), (arguments...))
//
// where the parameters are the method's own (as the public header declares
// them) and the arguments name the same parameters in order. The subsystem
// expands its list with IU_DECLARE_METHOD into the functions it defines,
// each taking the interface it was called through as `self`; the object
// expands every list into its vtable forwarders (object/object.cpp).
#ifndef IU_BASE_METHOD_LIST_H
#define IU_BASE_METHOD_LIST_H

// A parenthesised list without its parentheses: IU_UNPARENTHESISED (a, b) is a, b.
#define IU_UNPARENTHESISED(...) __VA_ARGS__

#define IU_DECLARE_METHOD(ns, Interface, Result, Name, Parameters, Arguments) \
  Result Name(Interface& self, IU_UNPARENTHESISED Parameters);

#endif  // IU_BASE_METHOD_LIST_H
