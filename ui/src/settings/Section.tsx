import type { ReactNode } from 'react';

// A settings section: an upper-case title over a thin divider, then its content.
export function Section({ title, children, className }: { title: string; children: ReactNode; className?: string }) {
  return (
    <section className={className === undefined ? 'section' : `section ${className}`}>
      <h2 className="section-title">{title}</h2>
      <div className="divider" />
      {children}
    </section>
  );
}
